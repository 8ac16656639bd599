#include "cli/option_suggestion.hpp"

#include <algorithm>

namespace duoglance {

namespace {

// The most edits still taken for a slip: two, and no more than a third of the name, so that a
// short name is not offered for any other short word.
constexpr std::size_t kMostEdits = 2;

// The option's name without its dashes and value: "treshold" for "--treshold=0.2" and for
// "-treshold" (one dash and a word: a long option typed with one dash); empty for anything else.
std::string_view bareName(std::string_view given) {
    if (given.starts_with("--")) {
        given.remove_prefix(2);
    } else if (given.starts_with("-") && given.size() > 2) {
        given.remove_prefix(1);
    } else {
        return {};
    }
    return given.substr(0, given.find('='));
}

}  // namespace

std::size_t editDistance(std::string_view a, std::string_view b) {
    // Three rows of the table of distances between the prefixes of a and b: the swap of two
    // neighbours looks two rows back.
    std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        previous[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t replaced = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            row[j] = std::min({previous[j] + 1, row[j - 1] + 1, replaced});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                row[j] = std::min(row[j], before[j - 2] + 1);
            }
        }
        before.swap(previous);
        previous.swap(row);
    }
    return previous[b.size()];
}

std::optional<std::string> nearestOption(const std::vector<std::string>& names,
                                         std::string_view given) {
    const std::string_view bare = bareName(given);
    if (bare.empty()) {
        return std::nullopt;
    }
    std::optional<std::string> nearest;
    std::size_t nearestDistance = kMostEdits + 1;
    for (const std::string& name : names) {
        const std::string_view known = bareName(name);
        const std::size_t distance = editDistance(bare, known);
        if (distance < nearestDistance && distance <= known.size() / 3) {
            nearest = name;
            nearestDistance = distance;
        }
    }
    return nearest;
}

}  // namespace duoglance
