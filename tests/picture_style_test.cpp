/*
 * Checks how difference pictures are drawn from an image and one class per pixel, both in
 * row-major order. The small fixture() and kClasses pair puts known classes at known indexes for
 * the highlight and mask tests, while a sweep over some 1.18 million pixels compares
 * highlightPicture() with expectedGrey(), a second writing of the grey rule. One test runs the
 * whole chain instead, from measureDifference() through classifyPixels() to the picture. The rest
 * cover class lists that are too short and the parsing of colour texts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/figures.hpp"
#include "engine/ignore_mask.hpp"
#include "engine/picture_style.hpp"
#include "images/error.hpp"

namespace duoglance {
namespace {

using C = PixelClass;

// 3 x 2: a transparent, a black and a red pixel that stay the same on top; below a changed, an
// anti-aliased and an ignored half-transparent black one.
Image fixture() {
    Image image = initImage(3, 2);
    image.data[0] = {10, 200, 30, 0};
    image.data[1] = {0, 0, 0, 255};
    image.data[2] = {255, 0, 0, 255};
    image.data[3] = {40, 40, 40, 255};
    image.data[4] = {90, 90, 90, 255};
    image.data[5] = {0, 0, 0, 128};
    return image;
}

// Matches fixture() index by index: 0 to 2 are its top row, 3 to 5 its bottom row. Index 3 is the
// one changed pixel, which the mask test counts on.
const std::vector<PixelClass> kClasses{C::same,    C::same,        C::same,
                                       C::changed, C::antialiased, C::ignored};

TEST(highlight_picture, fixture_gives_the_documented_pixels) {
    const Image picture = highlightPicture(fixture(), kClasses, StyleOptions{});
    ASSERT_EQ(picture.width, 3);
    ASSERT_EQ(picture.height, 2);
    // Transparent is white; black 0 + 255 * 0.1 = 25.5 rounds to 26; red has luma
    // (299 * 255 + 500) / 1000 = 76, 76 + 179 * 0.1 = 93.9 gives 94. The half-transparent black
    // is 127 over white, 127 + 128 * 0.1 = 139.8 gives 140, tinted (70, 70, 198).
    const std::vector<Pixel> expected{{255, 255, 255, 255}, {26, 26, 26, 255},  {94, 94, 94, 255},
                                      {255, 0, 0, 255},     {255, 255, 0, 255}, {70, 70, 198, 255}};
    for (std::size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(picture.data[k], expected[k]);
    }
}

TEST(highlight_picture, fade_and_colour_take_effect_and_bad_fades_stay_in_range) {
    struct Row {
        double fade;
        std::uint8_t black, red, halfBlack;
    };
    // NaN needs a row of its own: it compares false with both limits, so a plain clamp to 0..1
    // lets it through, and converting the result to an integer is undefined. It must act as fade
    // 0.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // At 0.5, black gives 127.5 and red 76 + 89.5 = 165.5, both rounded up, and the
    // half-transparent black 127 + 64 = 191. Fades below 0 draw as 0, those above 1 as 1.
    for (const Row& row : {Row{0.0, 0, 76, 127}, Row{0.5, 128, 166, 191}, Row{1.0, 255, 255, 255},
                           Row{-3.0, 0, 76, 127}, Row{7.0, 255, 255, 255}, Row{nan, 0, 76, 127}}) {
        SCOPED_TRACE(row.fade);
        StyleOptions style;
        style.fade = row.fade;
        style.diffColour = {0, 128, 255, 255};
        const Image picture = highlightPicture(fixture(), kClasses, style);
        EXPECT_EQ(picture.data[1], (Pixel{row.black, row.black, row.black, 255}));
        EXPECT_EQ(picture.data[2], (Pixel{row.red, row.red, row.red, 255}));
        EXPECT_EQ(picture.data[3], (Pixel{0, 128, 255, 255}));
        EXPECT_EQ(fadedGrey(fixture().data[5], row.fade), row.halfBlack);
    }
}

// The grey as the README writes it, in whole numbers but for the fade.
int expectedGrey(const Pixel& p, double fade) {
    const int a = p[3];
    int blended[3];
    for (int c = 0; c < 3; ++c) {
        // Blends over white. Adding 127 before the division by 255 rounds to the nearest: black at
        // alpha 128 gives (0 + 32385 + 127) / 255 = 127.
        blended[c] = (p[c] * a + 255 * (255 - a) + 127) / 255;
    }
    const int luma = (299 * blended[0] + 587 * blended[1] + 114 * blended[2] + 500) / 1000;
    return static_cast<int>(std::floor(luma + (255 - luma) * fade + 0.5));
}

// Every red and green with a few blues and alphas: among them the pixels whose blend or luma
// falls exactly on a half, and those one short of it, where +127 and +500 decide. At fade 0
// the grey is the luma itself, so a luma off by one shows.
TEST(highlight_picture, greys_round_as_written_at_every_boundary) {
    const std::uint8_t blues[] = {0, 97, 255};
    const std::uint8_t alphas[] = {255, 254, 128, 77, 1, 0};
    // One row of 65536 pixels, each red with each green, for each of the 3 * 6 pairs of blue and
    // alpha.
    Image image =
        initImage(256 * 256, static_cast<std::int32_t>(std::size(blues) * std::size(alphas)));
    std::size_t k = 0;
    for (const std::uint8_t b : blues) {
        for (const std::uint8_t a : alphas) {
            for (int r = 0; r < 256; ++r) {
                for (int g = 0; g < 256; ++g) {
                    image.data[k++] = {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                       b, a};
                }
            }
        }
    }
    // That the boundaries are among them: a blend of remainder 127 or 128 in 255, a luma of
    // remainder 499 or 500 in 1000.
    int blendHalves[2] = {0, 0};
    // In both arrays index 0 counts remainders that just round down and index 1 those that just
    // round up: 127 + 127 stays below 255, 128 + 127 reaches it.
    int lumaHalves[2] = {0, 0};
    for (const Pixel& p : image.data) {
        const int blend = p[0] * p[3] + 255 * (255 - p[3]);
        const int luma = 299 * p[0] + 587 * p[1] + 114 * p[2];
        for (int side = 0; side < 2; ++side) {
            blendHalves[side] += p[3] != 255 && blend % 255 == 127 + side ? 1 : 0;
            lumaHalves[side] += p[3] == 255 && luma % 1000 == 499 + side ? 1 : 0;
        }
    }
    // Without this, a change to the sample values could leave the boundaries out and the test
    // would still pass.
    ASSERT_TRUE(blendHalves[0] > 0 && blendHalves[1] > 0 && lumaHalves[0] > 0 && lumaHalves[1] > 0);

    // Half the pixels ignored, so that their tint is checked on the same greys.
    std::vector<PixelClass> classes(image.data.size(), C::same);
    // The index has the parity of green, so even greens are checked plain and odd ones tinted.
    for (std::size_t i = 1; i < classes.size(); i += 2) {
        classes[i] = C::ignored;
    }
    for (const double fade : {0.0, 0.1, 0.5}) {
        SCOPED_TRACE(fade);
        StyleOptions style;
        style.fade = fade;
        const Image picture = highlightPicture(image, classes, style);
        int wrong = 0;
        for (std::size_t i = 0; i < image.data.size() && wrong < 5; ++i) {
            const int g = expectedGrey(image.data[i], fade);
            // An ignored pixel is the average of its grey and pure blue, halves rounded up: grey
            // 140 gives 141 / 2 = 70 and 396 / 2 = 198.
            const Pixel expected =
                classes[i] == C::same
                    ? Pixel{static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(g),
                            static_cast<std::uint8_t>(g), 255}
                    : Pixel{static_cast<std::uint8_t>((g + 1) / 2),
                            static_cast<std::uint8_t>((g + 1) / 2),
                            static_cast<std::uint8_t>((g + 256) / 2), 255};
            if (picture.data[i] != expected) {
                ++wrong;
                const Pixel& p = image.data[i];
                ADD_FAILURE() << "pixel " << int(p[0]) << "," << int(p[1]) << "," << int(p[2])
                              << "," << int(p[3]) << " drawn " << int(picture.data[i][0]) << ","
                              << int(picture.data[i][2]) << ", expected grey " << g;
            }
            if (classes[i] == C::same && i % 4099 == 0) {
                EXPECT_EQ(fadedGrey(image.data[i], fade), g);
            }
        }
    }
}

TEST(mask_picture, changed_pixels_on_black_or_on_transparent) {
    StyleOptions style;
    style.diffColour = {1, 2, 3, 255};
    for (const bool transparent : {false, true}) {
        SCOPED_TRACE(transparent);
        const Image picture = maskPicture(3, 2, kClasses, style, transparent);
        // Both backgrounds are black in the colour channels and differ in alpha alone.
        // Anti-aliased and ignored pixels count as background too.
        const Pixel background{0, 0, 0, static_cast<std::uint8_t>(transparent ? 0 : 255)};
        for (std::size_t k = 0; k < kClasses.size(); ++k) {
            EXPECT_EQ(picture.data[k], k == 3 ? style.diffColour : background) << k;
        }
    }
}

TEST(picture_style, pictures_follow_the_classes_of_a_measured_pair) {
    Image a = initImage(4, 1);
    for (Pixel& p : a.data) {
        p = {200, 200, 200, 255};
    }
    Image b = a;
    b.data[1] = {0, 0, 0, 255};
    b.data[3] = {0, 0, 0, 255};
    MeasureOptions options;
    // Pixels 1 and 3 differ in the same way, but the box covers pixel 3, so one comes out changed
    // and the other ignored.
    options.ignore = std::make_shared<IgnoreMask>(makeIgnoreMask(4, 1, {Box{3, 0, 1, 1}}));
    const DifferenceFigures figures = measureDifference(a, b, options);
    const std::vector<PixelClass> classes = classifyPixels(figures, options, 4, 1);
    const Image picture = highlightPicture(a, classes, StyleOptions{});
    EXPECT_EQ(picture.data[0], (Pixel{206, 206, 206, 255}));  // 200 + 55 * 0.1 = 205.5
    EXPECT_EQ(picture.data[1], (Pixel{255, 0, 0, 255}));
    // The ignored pixel's grey 206, tinted: 207 / 2 = 103 and 462 / 2 = 231.
    EXPECT_EQ(picture.data[3], (Pixel{103, 103, 231, 255}));
}

TEST(picture_style, too_few_classes_are_refused) {
    const std::vector<PixelClass> few(5, C::same);
    EXPECT_THROW(highlightPicture(fixture(), few, StyleOptions{}), IndexError);
    EXPECT_THROW(maskPicture(3, 2, few, StyleOptions{}, false), IndexError);
    // A picture without pixels needs no classes, so the empty list is long enough and nothing is
    // thrown.
    EXPECT_EQ(maskPicture(0, 0, {}, StyleOptions{}, true).data.size(), 0u);
}

TEST(parse_hex_colour, six_hex_digits_after_a_hash) {
    struct Row {
        const char* text;
        std::optional<Pixel> colour;
    };
    // "# ff000" has the right length, so a length check alone lets it pass, and a number parser
    // that skips blanks would read it. Letters count in either case: 7a is 122.
    for (const Row& row :
         {Row{"#ff0000", Pixel{255, 0, 0, 255}}, Row{"#00fF7a", Pixel{0, 255, 122, 255}},
          Row{"#000000", Pixel{0, 0, 0, 255}}, Row{"ff0000", std::nullopt},
          Row{"#ff000", std::nullopt}, Row{"#ff00000", std::nullopt}, Row{"#gg0000", std::nullopt},
          Row{"# ff000", std::nullopt}, Row{"", std::nullopt}, Row{"red", std::nullopt}}) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(parseHexColour(row.text), row.colour);
    }
}

}  // namespace
}  // namespace duoglance
