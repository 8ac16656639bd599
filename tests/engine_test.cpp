/*
 * Checks how two images are compared byte by byte: the picture of absolute channel differences,
 * the ratio of their sum to the largest possible sum, and the percentage text made from that
 * ratio. Hand-worked values fix the arithmetic from ratio to text first. Later cases cover images
 * of unequal size, where pixels pair up by position in the data, not by x and y. The byte loops
 * below are then compared with plain ones, first through the general entry points and then one
 * kernel at a time. The last test repeats the picture with a second image that is given away.
 */
#include <gtest/gtest.h>

#include <locale>
#include <random>
#include <string>

#include "engine/difference.hpp"
#include "images/error.hpp"
#include "tests/kernel_cases.hpp"
#include "tests/test_support.hpp"

namespace duoglance {
namespace {

// Two images of n pixels whose byte differences add up to sum, spread over the channels.
std::pair<Image, Image> pairWithDifference(std::int32_t n, int sum) {
    // Writing a step into b makes exactly that much difference only because both images start with
    // zero bytes.
    Image a = initImage(n, 1);
    Image b = initImage(n, 1);
    std::uint8_t* bytes = b.bytes();
    // Bytes fill from the front with up to 255 each: a sum of 765 over 2 pixels sets bytes 0 to 2
    // and leaves five at zero. The sum must not exceed 1020 times n, or the writes run past the
    // pixels. A sum of 0 skips the loop and leaves the images equal.
    for (std::size_t k = 0; sum > 0; ++k) {
        const int step = std::min(sum, 255);
        bytes[k] = static_cast<std::uint8_t>(step);
        sum -= step;
    }
    return {a, b};
}

// The full scale is 255 times 4 channels per pixel. For a sum of 3 over 7 pixels the ratio is 3 /
// 7140, about 0.00042, which reads 99.958.
TEST(similarity, worked_values) {
    const struct {
        int sum;
        std::int32_t pixels;
        const char* text;
    } cases[] = {{0, 1, "100.000"},
                 {1, 1, "99.902"},
                 {3, 7, "99.958"},
                 {255, 2, "87.500"},
                 {765, 2, "62.500"},
                 {765, 1, "25.000"},
                 {1020, 1, "0.000"},
                 // 99.9985 and a little: in single precision it would fall to 99.998.
                 {153, 10'000, "99.999"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.sum) + " over " + std::to_string(c.pixels));
        const auto [a, b] = pairWithDifference(c.pixels, c.sum);
        const double ratio = diffRatio(a, b);
        EXPECT_DOUBLE_EQ(ratio, c.sum / (255.0 * 4.0 * c.pixels));
        EXPECT_EQ(similarityText(ratio), c.text);
        // Swapping the images must not matter, since the differences are absolute.
        EXPECT_EQ(similarityText(diffRatio(b, a)), c.text);
    }
}

// The ratio is 1 / 1,020,000,000, so three decimals round up to 100.000 although the images
// differ. A text of 100.000 is therefore no proof of equality; a ratio of exactly 0 is.
TEST(similarity, one_level_in_a_million_pixels_still_reads_100) {
    const auto [a, b] = pairWithDifference(1'000'000, 1);
    EXPECT_GT(diffRatio(a, b), 0.0);
    EXPECT_EQ(similarityText(diffRatio(a, b)), "100.000");
}

// A numeric locale with a decimal comma must not reach the text.
TEST(similarity, the_separator_is_a_full_stop_whatever_the_locale) {
    struct CommaDecimals : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // The locale owns the new facet and deletes it with its last reference, so no delete belongs
    // here.
    const std::locale saved =
        std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));
    const std::string text = similarityText(1.0 / 1020.0);
    // Restored before the check, so that neither a failure message nor a later test runs under the
    // comma locale.
    std::locale::global(saved);
    EXPECT_EQ(text, "99.902");
}

TEST(diff_image, pixel_pairs_give_their_channel_differences) {
    const struct {
        Pixel a, b, difference;
        double ratio;
        const char* text;
    } cases[] = {
        {{0, 0, 0, 255}, {255, 255, 255, 255}, {255, 255, 255, 0}, 0.75, "25.000"},
        {{0, 0, 0, 255}, {255, 255, 255, 0}, {255, 255, 255, 255}, 1.0, "0.000"},
        // differing only in alpha: a black difference picture, yet not 100 percent similar
        {{9, 80, 200, 255}, {9, 80, 200, 0}, {0, 0, 0, 255}, 0.25, "75.000"},
        {{10, 20, 30, 40}, {10, 20, 30, 40}, {0, 0, 0, 0}, 0.0, "100.000"},
        {{200, 3, 0, 1}, {100, 7, 255, 0}, {100, 4, 255, 1}, 360.0 / 1020.0, "64.706"},
    };
    for (const auto& c : cases) {
        Image a = initImage(1, 1);
        Image b = initImage(1, 1);
        a.data[0] = c.a;
        b.data[0] = c.b;
        // Each pair runs in both orders; the pointers avoid copying the images.
        for (const auto& [x, y] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
            const Image difference = diffImage(*x, *y);
            EXPECT_EQ(difference.data[0], c.difference);
            EXPECT_DOUBLE_EQ(diffRatio(*x, *y), c.ratio);
            EXPECT_EQ(similarityText(diffRatio(*x, *y)), c.text);
        }
    }
}

TEST(diff_image, identical_images_give_zero) {
    const Image a = test::randomImage(37, 11, 5);
    const Image difference = diffImage(a, a);
    EXPECT_EQ(difference.width, 37);
    EXPECT_EQ(difference.height, 11);
    EXPECT_EQ(difference, initImage(37, 11));
    EXPECT_EQ(diffRatio(a, a), 0.0);
}

TEST(diff_image, the_first_image_decides_the_size_and_extra_pixels_are_ignored) {
    const Image a = test::randomImage(4, 2, 6);
    const Image b = test::randomImage(3, 4, 7);  // 12 pixels, 8 of them paired with a's
    const Image difference = diffImage(a, b);
    EXPECT_EQ(difference.width, 4);
    EXPECT_EQ(difference.height, 2);
    Image firstEight = initImage(4, 2);
    // Pairing by index puts b's pixel 3, the start of its second row, against the last pixel of
    // a's first row. The same eight pixels laid out 4 x 2 must therefore give the same picture.
    std::copy(b.data.begin(), b.data.begin() + 8, firstEight.data.begin());
    EXPECT_EQ(difference, diffImage(a, firstEight));
}

// The message names the first index that b lacks, which equals its pixel count, and then its valid
// range. An empty image has no such range and gets its own wording.
TEST(diff_image, a_second_image_with_fewer_pixels_is_an_index_error) {
    const Image a = test::randomImage(5, 1, 8);
    const struct {
        std::int32_t pixels;
        const char* message;
    } cases[] = {{3, "index 3 not in 0 .. 2"},
                 {4, "index 4 not in 0 .. 3"},
                 {0, "index out of bounds, the container is empty"}};
    for (const auto& c : cases) {
        const Image b = initImage(c.pixels, 1);
        for (int pass = 0; pass < 2; ++pass) {
            try {
                // Both branches are cast to void because the two calls return different types.
                pass == 0 ? (void)diffImage(a, b) : (void)diffRatio(a, b);
                ADD_FAILURE() << "no error for " << c.pixels << " pixels";
            } catch (const IndexError& e) {
                EXPECT_STREQ(e.what(), c.message);
            }
        }
    }
}

// The vector forms are held to the plain byte loops on every length and alignment.
TEST(diff_image, vector_passes_match_the_plain_loops) {
    std::mt19937 random(9);
    std::vector<std::uint8_t> a(5000), b(5000), fast(5000), plain(5000);
    for (std::size_t k = 0; k < a.size(); ++k) {
        a[k] = static_cast<std::uint8_t>(random());
        // Every seventh byte is equal in both inputs, so zero differences turn up at changing
        // positions within a block.
        b[k] = static_cast<std::uint8_t>(k % 7 == 0 ? a[k] : random());
    }
    for (std::size_t offset : {0u, 1u, 3u, 15u}) {
        for (std::size_t count : {0u, 1u, 15u, 16u, 17u, 63u, 64u, 65u, 200u, 4095u, 4900u}) {
            SCOPED_TRACE(std::to_string(offset) + "+" + std::to_string(count));
            detail::absDiffBytes(a.data() + offset, b.data() + offset, fast.data(), count);
            detail::absDiffBytesPlain(a.data() + offset, b.data() + offset, plain.data(), count);
            EXPECT_TRUE(std::equal(fast.begin(), fast.begin() + count, plain.begin()));
            EXPECT_EQ(detail::sumAbsDiffBytes(a.data() + offset, b.data() + offset, count),
                      detail::sumAbsDiffBytesPlain(a.data() + offset, b.data() + offset, count));
        }
    }
    // Every byte pair at its extremes.
    std::vector<std::uint8_t> all(65536), other(65536), out(65536);
    // The low byte of k goes into one buffer and the high byte into the other, so 65536 steps meet
    // each pair of byte values once.
    for (std::size_t k = 0; k < all.size(); ++k) {
        all[k] = static_cast<std::uint8_t>(k);
        other[k] = static_cast<std::uint8_t>(k >> 8);
    }
    detail::absDiffBytes(all.data(), other.data(), out.data(), all.size());
    std::uint64_t expected = 0;
    for (std::size_t k = 0; k < all.size(); ++k) {
        // Widened to int before subtracting, and computed here so that the expected values do not
        // depend on the plain loops.
        const int d = std::abs(int(all[k]) - int(other[k]));
        ASSERT_EQ(out[k], d) << k;
        expected += static_cast<std::uint64_t>(d);
    }
    EXPECT_EQ(detail::sumAbsDiffBytes(all.data(), other.data(), all.size()), expected);
}

// Each vector kernel by itself against the plain loops: every length around its blocks of 16 or
// 32 bytes and its unrolled steps of 64 or 128, at offsets that put the loads off alignment,
// and every byte pair at its extremes.
class diff_image_kernel : public test::VectorKernelTest {};

TEST_P(diff_image_kernel, matches_the_plain_loops_at_every_length_and_offset) {
    const detail::Kernel kernel = GetParam();
    std::mt19937 random(10);
    std::vector<std::uint8_t> a(600), b(600), fast(600), plain(600);
    for (std::size_t k = 0; k < a.size(); ++k) {
        a[k] = static_cast<std::uint8_t>(random());
        b[k] = static_cast<std::uint8_t>(k % 5 == 0 ? a[k] : random());
    }
    for (const std::size_t offset : {0u, 1u, 7u, 16u, 31u}) {
        // The largest reach is 31 + 520 = 551 bytes, inside the 600 allocated. A length of 520
        // takes four steps of 128 and leaves a tail of 8.
        for (std::size_t count = 0; count <= 520; ++count) {
            SCOPED_TRACE(std::string(test::kernelName(kernel)) + " " + std::to_string(offset) +
                         "+" + std::to_string(count));
            const std::uint8_t* pa = a.data() + offset;
            const std::uint8_t* pb = b.data() + offset;
            // The byte past the end must stay as it was.
            fast.assign(fast.size(), 0xA5);
            plain.assign(plain.size(), 0xA5);
            detail::absDiffBytesWith(kernel, pa, pb, fast.data(), count);
            detail::absDiffBytesPlain(pa, pb, plain.data(), count);
            // Comparing count + 1 bytes takes in the first byte after the output, which still
            // holds 0xA5 in both buffers unless a kernel wrote too far.
            ASSERT_TRUE(std::equal(fast.begin(), fast.begin() + count + 1, plain.begin()));
            ASSERT_EQ(detail::sumAbsDiffBytesWith(kernel, pa, pb, count),
                      detail::sumAbsDiffBytesPlain(pa, pb, count));
        }
    }
    std::vector<std::uint8_t> all(65536), other(65536), out(65536), want(65536);
    for (std::size_t k = 0; k < all.size(); ++k) {
        all[k] = static_cast<std::uint8_t>(k);
        other[k] = static_cast<std::uint8_t>(k >> 8);
    }
    detail::absDiffBytesWith(kernel, all.data(), other.data(), out.data(), all.size());
    detail::absDiffBytesPlain(all.data(), other.data(), want.data(), all.size());
    EXPECT_TRUE(out == want);
    EXPECT_EQ(detail::sumAbsDiffBytesWith(kernel, all.data(), other.data(), all.size()),
              detail::sumAbsDiffBytesPlain(all.data(), other.data(), all.size()));
}

INSTANTIATE_TEST_SUITE_P(vector_forms, diff_image_kernel, test::kVectorKernels,
                         test::kernelParamName);

}  // namespace
}  // namespace duoglance

namespace duoglance {
namespace {

TEST(diff_image, a_given_away_second_image_gives_the_same_difference) {
    const Image a = test::randomImage(33, 17, 11);
    // The shapes cover the same size, the same 561 pixels turned on their side, and 800 pixels
    // where only 561 are wanted. The result has to keep a's 33 x 17 each time, even if b's storage
    // were reused.
    for (const auto& [width, height] : {std::pair{33, 17}, std::pair{17, 33}, std::pair{40, 20}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        Image b = test::randomImage(width, height, 12);
        // Taken first, because b's contents cannot be relied on once it has been given away.
        const Image expected = diffImage(a, b);
        const Image given = diffImage(a, std::move(b));
        EXPECT_EQ(given, expected);
        EXPECT_EQ(given.width, 33);
        EXPECT_EQ(given.height, 17);
    }
    Image fewer = initImage(3, 1);
    EXPECT_THROW(diffImage(a, std::move(fewer)), IndexError);
    Image itself = a;  // an image given away as its own second image
    // Both arguments name one object, so the result must be right even when output and both inputs
    // share memory: all zero, at the original size.
    EXPECT_EQ(diffImage(itself, std::move(itself)), initImage(33, 17));
}

}  // namespace
}  // namespace duoglance
