// The row alignment against a brute-force longest common subsequence on random rows, and on
// the bands a page gets when a banner is inserted or a paragraph removed.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/row_alignment.hpp"

namespace duoglance {
namespace {

constexpr std::int32_t kWidth = 5;

// A row of one colour per symbol: equal symbols, equal rows; different ones differ far beyond
// any threshold below 1.
Pixel colourOf(int symbol) {
    return {static_cast<std::uint8_t>(symbol * 53 % 256),
            static_cast<std::uint8_t>(symbol * 101 % 256),
            static_cast<std::uint8_t>(255 - symbol * 29 % 256), 255};
}

Image rowsImage(const std::vector<int>& symbols, int nudge = 0) {
    Image image = initImage(kWidth, static_cast<std::int32_t>(symbols.size()));
    for (std::size_t y = 0; y < symbols.size(); ++y) {
        for (std::size_t x = 0; x < kWidth; ++x) {
            Pixel p = colourOf(symbols[y]);
            // A change of one level in one pixel: unequal bytes, far within a threshold of 0.1.
            if (nudge != 0 && x == y % kWidth) {
                p[1] = static_cast<std::uint8_t>(p[1] < 255 ? p[1] + 1 : p[1] - 1);
            }
            image.data[y * kWidth + x] = p;
        }
    }
    return image;
}

std::size_t bruteLcs(const std::vector<int>& a, const std::vector<int>& b) {
    std::vector<std::vector<std::size_t>> best(a.size() + 1,
                                               std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            best[i][j] = a[i - 1] == b[j - 1] ? best[i - 1][j - 1] + 1
                                              : std::max(best[i - 1][j], best[i][j - 1]);
        }
    }
    return best[a.size()][b.size()];
}

// Every row of each image in exactly one band, in order, and the totals as the bands say.
void expectCovers(const RowAlignment& rows, std::size_t n, std::size_t m) {
    std::int32_t i = 0;
    std::int32_t j = 0;
    std::int64_t inserted = 0;
    std::int64_t removed = 0;
    for (const RowBand& band : rows.bands) {
        EXPECT_GT(band.height, 0);
        EXPECT_EQ(band.firstY, i);
        EXPECT_EQ(band.secondY, j);
        if (band.step != RowStep::inserted) {
            i += band.height;
        }
        if (band.step != RowStep::removed) {
            j += band.height;
        }
        (band.step == RowStep::inserted ? inserted : removed) +=
            band.step == RowStep::matched ? 0 : band.height;
    }
    EXPECT_EQ(i, static_cast<std::int32_t>(n));
    EXPECT_EQ(j, static_cast<std::int32_t>(m));
    EXPECT_EQ(rows.insertedRows, inserted);
    EXPECT_EQ(rows.removedRows, removed);
    EXPECT_EQ(inserted - removed, static_cast<std::int64_t>(m) - static_cast<std::int64_t>(n));
}

// The matched rows that hold equal content.
std::size_t equalMatches(const RowAlignment& rows, const std::vector<int>& a,
                         const std::vector<int>& b) {
    std::size_t equal = 0;
    for (const RowBand& band : rows.bands) {
        for (std::int32_t k = 0; band.step == RowStep::matched && k < band.height; ++k) {
            const auto i = static_cast<std::size_t>(band.firstY) + static_cast<std::size_t>(k);
            const auto j = static_cast<std::size_t>(band.secondY) + static_cast<std::size_t>(k);
            equal += a[i] == b[j] ? 1 : 0;
        }
    }
    return equal;
}

// At threshold 0 only equal rows match beyond the pairing in order, and no two rows left in a
// gap are equal (else the subsequence were longer): the equal matches are the longest common
// subsequence, whichever one Myers' search takes.
TEST(row_alignment, equal_rows_matched_are_a_longest_common_subsequence) {
    std::mt19937 random(20270102);
    for (int trial = 0; trial < 300; ++trial) {
        const int alphabet = trial % 3 == 0 ? 2 : trial % 3 == 1 ? 4 : 12;
        std::uniform_int_distribution<int> symbol(0, alphabet - 1);
        std::uniform_int_distribution<std::size_t> length(1, 28);
        std::vector<int> a(length(random));
        std::vector<int> b(length(random));
        std::generate(a.begin(), a.end(), [&] { return symbol(random); });
        std::generate(b.begin(), b.end(), [&] { return symbol(random); });
        SCOPED_TRACE("trial " + std::to_string(trial));
        const std::optional<RowAlignment> rows = alignRows(rowsImage(a), rowsImage(b), 0.0, 200);
        ASSERT_TRUE(rows);
        expectCovers(*rows, a.size(), b.size());
        EXPECT_EQ(equalMatches(*rows, a, b), bruteLcs(a, b));
    }
}

struct BandCase {
    const char* name;
    std::vector<int> first;
    std::vector<int> second;
    std::vector<RowBand> bands;
};

TEST(row_alignment, a_page_gets_the_bands_of_what_was_inserted_and_removed) {
    using S = RowStep;
    const std::vector<int> page{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const BandCase cases[] = {
        {"the same", page, page, {{S::matched, 0, 0, 10}}},
        {"a banner inserted",
         page,
         {0, 1, 2, 20, 20, 20, 3, 4, 5, 6, 7, 8, 9},
         {{S::matched, 0, 0, 3}, {S::inserted, 3, 3, 3}, {S::matched, 3, 6, 7}}},
        {"a paragraph removed",
         page,
         {0, 1, 5, 6, 7, 8, 9},
         {{S::matched, 0, 0, 2}, {S::removed, 2, 2, 3}, {S::matched, 5, 2, 5}}},
        {"both",
         page,
         {20, 20, 0, 1, 2, 3, 4, 5, 8, 9},
         {{S::inserted, 0, 0, 2},
          {S::matched, 0, 2, 6},
          {S::removed, 6, 8, 2},
          {S::matched, 8, 8, 2}}},
        {"a band changed in place stays compared where it is",
         page,
         {0, 1, 2, 30, 31, 5, 6, 7, 8, 9},
         {{S::matched, 0, 0, 10}}},
        {"a taller band in place: the rows over it inserted below it",
         page,
         {0, 1, 2, 30, 31, 32, 4, 5, 6, 7, 8, 9},
         {{S::matched, 0, 0, 4}, {S::inserted, 4, 4, 2}, {S::matched, 4, 6, 6}}},
        {"everything at the end inserted",
         {0, 1},
         {0, 1, 2, 3},
         {{S::matched, 0, 0, 2}, {S::inserted, 2, 2, 2}}},
    };
    for (const BandCase& row : cases) {
        SCOPED_TRACE(row.name);
        const auto rows = alignRows(rowsImage(row.first), rowsImage(row.second), 0.1);
        ASSERT_TRUE(rows);
        EXPECT_EQ(rows->bands, row.bands);
        expectCovers(*rows, row.first.size(), row.second.size());
    }
}

// No row is equal byte for byte, yet every one is within the threshold of its counterpart:
// the second stage finds the banner.
TEST(row_alignment, rows_within_the_threshold_match_where_none_is_equal) {
    const std::vector<int> page{0, 1, 2, 3, 4, 5, 6, 7};
    const std::vector<int> withBanner{0, 1, 20, 20, 2, 3, 4, 5, 6, 7};
    const auto near = alignRows(rowsImage(page), rowsImage(withBanner, 1), 0.1);
    ASSERT_TRUE(near);
    const std::vector<RowBand> expected{
        {RowStep::matched, 0, 0, 2}, {RowStep::inserted, 2, 2, 2}, {RowStep::matched, 2, 4, 6}};
    EXPECT_EQ(near->bands, expected);
    // The same in ΔE00 units: a level of green is far below 2, the banner's colour far above.
    const auto nearByDeltaE = alignRows(rowsImage(page), rowsImage(withBanner, 1), 2.0,
                                        kMaxAlignedRowDifference, ColourMetric::ciede2000);
    ASSERT_TRUE(nearByDeltaE);
    EXPECT_EQ(nearByDeltaE->bands, expected);
    // At threshold 0 the nudged rows are different rows: paired in order, the two over inserted.
    const auto exact = alignRows(rowsImage(page), rowsImage(withBanner, 1), 0.0);
    ASSERT_TRUE(exact);
    const std::vector<RowBand> inOrder{{RowStep::matched, 0, 0, 8}, {RowStep::inserted, 8, 8, 2}};
    EXPECT_EQ(exact->bands, inOrder);
}

TEST(row_alignment, more_differing_rows_than_the_bound_are_refused) {
    const std::vector<int> page{0, 1, 2, 3};
    const std::vector<int> longer{0, 7, 8, 9, 1, 2, 3};
    EXPECT_FALSE(alignRows(rowsImage(page), rowsImage(longer), 0.1, 2));
    EXPECT_TRUE(alignRows(rowsImage(page), rowsImage(longer), 0.1, 3));
}

// Rows of different widths match by the columns both have.
TEST(row_alignment, rows_of_different_widths_match_by_their_common_columns) {
    const Image narrow = rowsImage({0, 1, 2, 3});
    Image wide = initImage(kWidth + 3, 5);
    const std::vector<int> symbols{0, 1, 8, 2, 3};
    for (std::size_t y = 0; y < symbols.size(); ++y) {
        std::fill_n(wide.data.data() + y * (kWidth + 3), kWidth + 3, colourOf(symbols[y]));
        wide.data[y * (kWidth + 3) + kWidth + 1] = Pixel{1, 2, 3, 4};
    }
    const auto rows = alignRows(narrow, wide, 0.0);
    ASSERT_TRUE(rows);
    const std::vector<RowBand> expected{
        {RowStep::matched, 0, 0, 2}, {RowStep::inserted, 2, 2, 1}, {RowStep::matched, 2, 3, 2}};
    EXPECT_EQ(rows->bands, expected);
    EXPECT_EQ(alignedImage(wide, *rows, false).width, kWidth + 3);
}

TEST(row_alignment, the_aligned_images_hold_each_row_where_its_band_is) {
    const Image first = rowsImage({0, 1, 2, 3});
    const Image second = rowsImage({0, 9, 1, 3});
    const auto rows = alignRows(first, second, 0.1);
    ASSERT_TRUE(rows);
    // 0 matched; 9 inserted; 1 matched; 2 removed; 3 matched.
    ASSERT_EQ(rows->alignedHeight(), 5);
    const Image a = alignedImage(first, *rows, true);
    const Image b = alignedImage(second, *rows, false);
    const Pixel none{0, 0, 0, 0};
    const std::vector<Pixel> wantA{colourOf(0), none, colourOf(1), colourOf(2), colourOf(3)};
    const std::vector<Pixel> wantB{colourOf(0), colourOf(9), colourOf(1), none, colourOf(3)};
    for (std::size_t y = 0; y < 5; ++y) {
        SCOPED_TRACE(y);
        EXPECT_EQ(a.data[y * kWidth + 2], wantA[y]);
        EXPECT_EQ(b.data[y * kWidth + 2], wantB[y]);
    }
}

}  // namespace
}  // namespace duoglance
