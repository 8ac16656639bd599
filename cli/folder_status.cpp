/*
 * Looks verdicts up in kVerdicts, using the enum's value as the index into both the table and the
 * counts of Totals. Exit statuses come from exitStatusOf, and the sums over a run build on it, so
 * one pair and a whole folder follow the same waivers.
 */
#include "cli/folder_status.hpp"

#include <algorithm>

namespace duoglance {

namespace {

// factsOf indexes the table by the enum's value.
constexpr bool rowsInEnumOrder() {
    for (std::size_t k = 0; k < kVerdicts.size(); ++k) {
        if (kVerdicts[k].verdict != static_cast<Verdict>(k)) {
            return false;
        }
    }
    return true;
}
// Swapping two rows of the table stops the build here, instead of letting factsOf return another
// verdict's facts.
static_assert(rowsInEnumOrder());

}  // namespace

const VerdictFacts& factsOf(Verdict verdict) {
    return kVerdicts[static_cast<std::size_t>(verdict)];
}

std::array<Verdict, kVerdicts.size()> pageOrder() {
    std::array<Verdict, kVerdicts.size()> order{};
    for (const VerdictFacts& facts : kVerdicts) {
        // The ranks must be the distinct numbers 0 to 4: a repeated one would overwrite a verdict
        // and leave another slot at passed, the zero value.
        order[static_cast<std::size_t>(facts.pageRank)] = facts.verdict;
    }
    return order;
}

std::string_view verdictName(Verdict verdict) {
    return factsOf(verdict).word;
}

std::optional<Verdict> verdictNamed(std::string_view name) {
    for (const VerdictFacts& facts : kVerdicts) {
        if (facts.word == name) {
            return facts.verdict;
        }
    }
    return std::nullopt;
}

int exitStatusOf(Verdict verdict, const Allowances& allowed) {
    const VerdictFacts& facts = factsOf(verdict);
    // With --allow-missing a missing pair gives 0 instead of 1; an error has no waiver and stays
    // 2.
    return facts.waiver != nullptr && allowed.*facts.waiver ? 0 : facts.exitStatus;
}

std::size_t Totals::pairs() const {
    std::size_t sum = 0;
    for (const std::size_t count : counts) {
        sum += count;
    }
    return sum;
}

std::size_t Totals::failing(const Allowances& allowed) const {
    std::size_t sum = 0;
    for (const VerdictFacts& facts : kVerdicts) {
        sum += exitStatusOf(facts.verdict, allowed) != 0 ? of(facts.verdict) : 0;
    }
    return sum;
}

int Totals::exitStatus(const Allowances& allowed) const {
    int status = 0;
    for (const VerdictFacts& facts : kVerdicts) {
        if (of(facts.verdict) > 0) {
            // The worst pair decides: one failed (1) and one error (2) end with 2, not 3.
            status = std::max(status, exitStatusOf(facts.verdict, allowed));
        }
    }
    return status;
}

std::string summaryText(const Totals& totals) {
    std::string text = std::to_string(totals.pairs()) + " pairs: ";
    for (const VerdictFacts& facts : kVerdicts) {
        const std::size_t count = totals.of(facts.verdict);
        text +=
            (facts.verdict == kVerdicts.front().verdict ? "" : ", ") + std::to_string(count) + " ";
        text += count == 1 ? facts.countWord : facts.countWords;
    }
    return text;
}

}  // namespace duoglance
