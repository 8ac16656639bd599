/*
 * Turns a report's JSON objects into plain sentences, taking each gate's label, unit, decimals,
 * direction and option from its row of kFigures. whyText chooses by a pair's status and hands a
 * failed pair to failedWords, which joins one phrase per failed gate from gateWords; passRuleText
 * walks the same table for the limits of the run. Lookups by key go through member, which answers
 * a missing key with a JSON null, so callers test a value's type before they read it.
 */
#include "cli/report_words.hpp"

#include <cmath>

#include "cli/folder_report.hpp"
#include "cli/folder_status.hpp"
#include "front/figure_table.hpp"

namespace duoglance {

namespace {

using Json = nlohmann::ordered_json;

// The result is a reference: either into object, which must outlive its use, or to the static
// null, which outlives the call. A value that is no object counts as a missing key, so a lookup in
// the result of another lookup needs no test between them.
const Json& member(const Json& object, const char* key) {
    static const Json kNull;
    if (!object.is_object()) {
        return kNull;
    }
    const auto found = object.find(key);
    return found == object.end() ? kNull : *found;
}

// Null when no row's gate has this name; failedWords then shows the bare name.
const Figure* figureGated(std::string_view gate) {
    for (const Figure& figure : kFigures) {
        if (figure.gate && figure.gate->name == gate) {
            return &figure;
        }
    }
    return nullptr;
}

// A figure's value or a gate's limit in the page's words: a count grouped, a real number with
// the figure's decimals at most, then the unit.
std::string valueWords(const Json& value, const Figure& figure, bool limit) {
    const FigureWords& words = figure.page;
    if (value.is_string()) {
        return value.get<std::string>() + std::string(words.unit);
    }
    // A whole number parsed from JSON is unsigned unless negative, so 1481 reads "1,481", while
    // 1481.0 goes on to the trimmed form and reads "1481". What is neither string nor unsigned
    // must still be a number, as get<double> throws on other types.
    if (value.is_number_unsigned()) {
        return groupedCount(value.get<std::uint64_t>()) + std::string(words.unit);
    }
    // A limit as it was given; a value to the figure's decimals, without trailing zeros.
    return trimmedNumber(value.get<double>(), limit ? 6 : words.decimals) + std::string(words.unit);
}

// The page's label of the figure; a share without one of its own takes its count's
// ("Changed pixels" for changedPercent), any other its gate's name.
std::string figureName(const Figure& figure) {
    if (!figure.page.label.empty()) {
        return std::string(figure.page.label);
    }
    for (const Figure& count : kFigures) {
        if (count.share == figure.key && !count.page.label.empty()) {
            return std::string(count.page.label);
        }
    }
    // The gate is read unchecked, so figure must have one; both callers, gateWords and
    // passRuleText, pass gated rows only.
    return std::string(figure.gate->name);
}

// "1,481 pixels changed; no change allowed", "PSNR 23.6 dB below 30 dB".
std::string gateWords(const Json& pair, const Figure& figure, const Json& limit) {
    // The copy ends the key with a zero, which a string_view does not promise; the temporary lives
    // until member has returned.
    const Json& value = member(pair, std::string(figure.key).c_str());
    const bool numeric = value.is_number() || value.is_string();
    if (figure.shape == FigureShape::changedCount) {
        if (!value.is_number_unsigned()) {
            return "changed pixels not measured";
        }
        const std::uint64_t count = value.get<std::uint64_t>();
        std::string words =
            groupedCount(count) + (count == 1 ? " pixel changed; " : " pixels changed; ");
        // A missing limit, or one that is not a whole number, reads like a limit of 0. With a
        // limit of 100, a count of 1481 gives "1,481 pixels changed; at most 100 allowed".
        if (!limit.is_number_unsigned() || limit.get<std::uint64_t>() == 0) {
            return words + "no change allowed";
        }
        return words + "at most " + groupedCount(limit.get<std::uint64_t>()) + " allowed";
    }
    // Under the general form below, this share would carry its count's label and read like a
    // number of pixels, so it has a sentence of its own.
    if (figure.key == "changedPercent" && numeric && limit.is_number()) {
        return valueWords(value, figure, false) + " of the pixels changed; at most " +
               valueWords(limit, figure, true) + " allowed";
    }
    const std::string name = figureName(figure);
    if (!numeric) {
        return name + " not measured";
    }
    if (!limit.is_number()) {
        return name + " " + valueWords(value, figure, false);
    }
    // The word follows from the gate's direction alone. The numbers are not compared again, since
    // this runs for gates the report already lists as failed.
    const bool atLeast = figure.gate->direction == GateDirection::atLeast;
    return name + " " + valueWords(value, figure, false) + (atLeast ? " below " : " above ") +
           valueWords(limit, figure, true);
}

// Keeps the order of the pair's failed list and skips entries that are not strings; without a list
// the text is empty.
std::string failedWords(const Json& pair, const Json& settings) {
    const Json& gates = member(settings, "gates");
    std::string words;
    const Json& failed = member(pair, "failed");
    if (!failed.is_array()) {
        return words;
    }
    for (const Json& name : failed) {
        if (!name.is_string()) {
            continue;
        }
        std::string line;
        if (name == "size") {
            line = "the sizes differ and --size-mismatch fail refused resampling";
        } else if (const Figure* figure = figureGated(name.get<std::string>())) {
            line = gateWords(pair, *figure,
                             member(gates, std::string(figure->gate->limitKey).c_str()));
        } else {
            line = "failed " + name.get<std::string>();
        }
        words += (words.empty() ? "" : "; ") + line;
    }
    return words;
}

}  // namespace

std::string groupedCount(std::uint64_t count) {
    const std::string digits = std::to_string(count);
    std::string grouped;
    for (std::size_t k = 0; k < digits.size(); ++k) {
        // A comma goes before a digit when the digits from there to the end are a multiple of
        // three: in 1481, k = 1 leaves three. The test k > 0 keeps 100 from starting with a comma.
        if (k > 0 && (digits.size() - k) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[k];
    }
    return grouped;
}

std::string trimmedNumber(double value, int decimals) {
    std::string text = fixed(value, decimals);
    // Zeros are cut only behind a full stop: "30.000000" becomes "30." and then "30", while a "30"
    // written with no decimals must keep its zero. The stop also ends the loop.
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') {
            text.pop_back();
        }
        if (text.back() == '.') {
            text.pop_back();
        }
    }
    return text;
}

std::string passRuleText(const Json& settings) {
    const Json& gates = member(settings, "gates");
    std::string rule;
    std::size_t given = 0;
    bool noChange = false;  // the one gate is --max-changed-pixels 0, as when none is given
    for (const Figure& figure : kFigures) {
        if (!figure.gate) {
            continue;
        }
        const Json& limit = member(gates, std::string(figure.gate->limitKey).c_str());
        if (!limit.is_number()) {
            continue;
        }
        ++given;
        // Set anew by each gate, so it describes the last one; it is used below only when given is
        // 1, where last and only are the same.
        noChange = figure.shape == FigureShape::changedCount && limit == 0;
        const bool atLeast = figure.gate->direction == GateDirection::atLeast;
        rule += (rule.empty() ? "" : "; ") + figureName(figure) +
                (atLeast ? " at least " : " at most ") + valueWords(limit, figure, true) + " (" +
                std::string(figure.gate->option) + ")";
    }
    if (given == 1 && noChange) {
        const Json& threshold = member(settings, "threshold");
        // A run without gates records the rule it held to as this gate: the two read alike.
        return "no changed pixel: any pixel changed beyond the threshold" +
               (threshold.is_number() ? " " + trimmedNumber(threshold.get<double>(), 6)
                                      : std::string()) +
               " fails the pair (the rule when no gate is given, or --max-changed-pixels 0)";
    }
    return rule.empty() ? "none: every compared pair passes" : rule;
}

namespace {

// The option of a key of report.json's settings: "sizeMismatch" is --size-mismatch.
std::string optionOf(std::string_view key) {
    std::string option = "--";
    for (const char c : key) {
        if (c >= 'A' && c <= 'Z') {
            option += '-';
            option += static_cast<char>(c - 'A' + 'a');
        } else {
            option += c;
        }
    }
    return option;
}

}  // namespace

std::string settingsText(const Json& settings) {
    std::string text;
    if (!settings.is_object()) {
        return text;
    }
    // ordered_json keeps insertion order, so the options appear in the order the report has them.
    for (const auto& [key, value] : settings.items()) {
        // The gates are worded by passRuleText.
        if (key == "gates") {
            continue;
        }
        std::string shown;
        if (value.is_string()) {
            shown = value.get<std::string>();
        } else if (value.is_array()) {
            shown = value.empty() ? "none" : std::to_string(value.size()) + " boxes";
        } else if (value.is_null()) {
            shown = "none";
        } else if (value.is_boolean()) {
            shown = value.get<bool>() ? "on" : "off";
        } else {
            shown = value.dump();
        }
        if (!text.empty()) {
            text += ", ";
        }
        text += optionOf(key);
        text += ' ';
        text += shown;
    }
    return text;
}

std::string whyText(const Json& pair, const Json& settings) {
    const std::optional<Verdict> verdict =
        verdictNamed(member(pair, "status").is_string() ? member(pair, "status").get<std::string>()
                                                        : std::string());
    // A status that is absent, not a string or no verdict's name is treated as an error, so such a
    // pair still gets a reason.
    switch (verdict.value_or(Verdict::error)) {
        case Verdict::passed:
            return {};
        case Verdict::failed:
            return failedWords(pair, settings);
        case Verdict::missing:
            return "in the baseline only: no current file of this name";
        case Verdict::added:
            return "in the current only: no baseline file of this name";
        case Verdict::error:
            break;
    }
    const std::string text = pairErrorText(pair);
    return text.empty() ? "could not be compared" : text;
}

}  // namespace duoglance
