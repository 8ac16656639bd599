// The table of folder statuses: every face derived from it agrees with the others.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "cli/folder_status.hpp"

namespace duoglance {
namespace {

// Takes each row through both lookups, word to verdict and verdict to word. Two rows sharing a
// word or a verdict would fail, since a lookup can return only one of them.
TEST(folder_status, every_word_names_its_own_verdict) {
    std::set<std::string_view> words;
    for (const VerdictFacts& facts : kVerdicts) {
        SCOPED_TRACE(std::string(facts.word));
        EXPECT_EQ(verdictNamed(facts.word), facts.verdict);
        EXPECT_EQ(verdictName(facts.verdict), facts.word);
        words.insert(facts.word);
    }
    // The set drops duplicates, so equal sizes mean that no two rows share a word.
    EXPECT_EQ(words.size(), kVerdicts.size());
    // "added" is the enumerator's name while the word for it is "new", so it finds nothing;
    // "Passed" shows that case counts.
    EXPECT_FALSE(verdictNamed("added"));
    EXPECT_FALSE(verdictNamed("Passed"));
}

TEST(folder_status, page_lists_each_verdict_once_failures_first) {
    const auto order = pageOrder();
    const std::array every{Verdict::passed, Verdict::failed, Verdict::missing, Verdict::added,
                           Verdict::error};
    // With both ends given, is_permutation compares lengths too, so a verdict left out or listed
    // twice fails here.
    EXPECT_TRUE(std::is_permutation(order.begin(), order.end(), every.begin(), every.end()));
    EXPECT_EQ(order.front(), Verdict::failed);
    EXPECT_EQ(order.back(), Verdict::passed);
}

struct RunCase {
    const char* name;
    std::array<std::size_t, 5> counts;  // passed, failed, missing, new, error
    // The first flag waives new pairs, the second missing ones.
    Allowances allowed;
    int exitStatus;
    std::size_t failing;
};

// An error gives 2; otherwise an unwaived failed, missing or new pair gives 1. The failing count
// adds up what is not waived: 2 failed and 1 error make 3.
TEST(folder_status, run_ends_with_the_worst_pair_unless_waived) {
    const RunCase cases[] = {
        {"nothing", {0, 0, 0, 0, 0}, {}, 0, 0},
        {"all passed", {3, 0, 0, 0, 0}, {}, 0, 0},
        {"a failure", {3, 1, 0, 0, 0}, {}, 1, 1},
        {"an error beats a failure", {0, 2, 0, 0, 1}, {}, 2, 3},
        {"missing", {1, 0, 2, 0, 0}, {}, 1, 2},
        {"missing allowed", {1, 0, 2, 0, 0}, {false, true}, 0, 0},
        {"new", {1, 0, 0, 1, 0}, {}, 1, 1},
        {"new allowed", {1, 0, 0, 1, 0}, {true, false}, 0, 0},
        {"new allowed, missing not", {0, 0, 1, 1, 0}, {true, false}, 1, 1},
        {"both allowed, a failure stays", {0, 1, 1, 1, 0}, {true, true}, 1, 1},
        {"an error is never waived", {0, 0, 0, 0, 1}, {true, true}, 2, 1},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        Totals totals;
        totals.counts = c.counts;
        EXPECT_EQ(totals.exitStatus(c.allowed), c.exitStatus);
        EXPECT_EQ(totals.failing(c.allowed), c.failing);
    }
}

TEST(folder_status, summary_counts_every_verdict_in_table_order) {
    Totals totals;
    // The pair total is the sum, 1 + 1 + 0 + 1 + 0 = 3.
    totals.counts = {1, 1, 0, 1, 0};
    EXPECT_EQ(summaryText(totals), "3 pairs: 1 passed, 1 failed, 0 missing, 1 new, 0 errors");
    totals.counts = {0, 0, 2, 0, 1};
    EXPECT_EQ(summaryText(totals), "3 pairs: 0 passed, 0 failed, 2 missing, 0 new, 1 error");
}

}  // namespace
}  // namespace duoglance
