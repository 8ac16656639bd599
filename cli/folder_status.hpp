// The outcome of one pair, as folder mode reports it, and every face of it: the word in the
// JSON, the page's order and colour, the words of the summary line, and whether it fails the
// run unless an --allow-* option waives it. A single pair's exit status comes from the same
// table, so that one pair and a folder of one pair end alike.
//
// kVerdicts is the one list of them: what shows a status, counts one or decides an exit status
// goes through it. Every function here is pure.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace duoglance {

enum class Verdict {
    passed,   // compared, every gate kept
    failed,   // compared and a gate failed, or the sizes differ under --size-mismatch fail
    missing,  // in the baseline only
    added,    // in the current tree only ("new")
    error,    // could not be compared
};

// The options that let a status pass.
struct Allowances {
    bool added = false;    // --allow-new
    bool missing = false;  // --allow-missing
};

struct VerdictFacts {
    Verdict verdict;
    std::string_view word;     // "status" in the JSON, its key in the totals, the page's filter
    int pageRank;              // the page lists failures first: 0 comes first
    std::string_view colour;   // of the pair's border and badge on the page
    bool thumbnails;           // the page draws its inputs (they decoded, or may have)
    int exitStatus;            // what the pair alone makes the run end with
    bool Allowances::*waiver;  // the allowance that makes exitStatus 0, or null
    std::string_view waiverOption;  // its command-line option
    std::string_view countWord;     // in the summary line, after a count of 1
    std::string_view countWords;    // after any other count
};

// In the order of the JSON totals and of the summary line.
inline constexpr std::array<VerdictFacts, 5> kVerdicts{{
    {Verdict::passed, "passed", 4, "#2e7d32", true, 0, nullptr, "", "passed", "passed"},
    {Verdict::failed, "failed", 0, "#c62828", true, 1, nullptr, "", "failed", "failed"},
    {Verdict::missing, "missing", 2, "#ef6c00", true, 1, &Allowances::missing, "--allow-missing",
     "missing", "missing"},
    {Verdict::added, "new", 3, "#1565c0", true, 1, &Allowances::added, "--allow-new", "new", "new"},
    {Verdict::error, "error", 1, "#6a1b9a", false, 2, nullptr, "", "error", "errors"},
}};

const VerdictFacts& factsOf(Verdict verdict);

// The verdicts in the page's order.
std::array<Verdict, kVerdicts.size()> pageOrder();

std::string_view verdictName(Verdict verdict);
std::optional<Verdict> verdictNamed(std::string_view name);

// 0, 1 or 2, as command_line.hpp's exit statuses: what a pair of this verdict makes the run
// end with.
int exitStatusOf(Verdict verdict, const Allowances& allowed = {});

struct Totals {
    std::array<std::size_t, kVerdicts.size()> counts{};

    void count(Verdict verdict) { ++counts[static_cast<std::size_t>(verdict)]; }
    std::size_t of(Verdict verdict) const { return counts[static_cast<std::size_t>(verdict)]; }
    std::size_t pairs() const;
    // The pairs that make the exit status other than 0.
    std::size_t failing(const Allowances& allowed) const;
    // The largest exit status of any pair counted; 0 for none.
    int exitStatus(const Allowances& allowed) const;
};

// "3 pairs: 1 passed, 1 failed, 0 missing, 1 new, 0 errors".
std::string summaryText(const Totals& totals);

}  // namespace duoglance
