/*
 * Registers the options of a comparison with CLI11 and turns the parsed values into a ComparePlan.
 * The parse fills a CompareOptions through references; checkCompareOptions then tests the values
 * in a fixed order and returns either the first error or a complete plan, never a partly filled
 * one. Some limits are enforced by CLI11 checks at registration and the rest here, so a change to
 * an option's values may touch both places. Checks that need decoded images are left to the
 * comparison itself.
 */
#include "cli/compare_options.hpp"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>

#include "front/comparison_request.hpp"

namespace duoglance {

namespace {

// CLI11 lists options under the text of their group, so options sharing one of these constants
// appear together in --help.
constexpr const char* kOutputGroup = "Output";
constexpr const char* kMeasureGroup = "Measures";
constexpr const char* kIgnoreGroup = "Ignoring regions";
constexpr const char* kSizeGroup = "Images of different sizes";
constexpr const char* kGateGroup = "Gates (exit status 1 when one fails)";

// Stream formatting drops trailing zeros, so the messages say 1.5 and 100 where std::to_string
// would give 1.500000 and 100.000000.
std::string numberText(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// The error for a value that is not a finite number from low to high, or an empty text.
std::string outOfRange(const char* option, std::optional<double> value, double low, double high) {
    // An option that was not given has nothing to check. For --threshold 1.5 with the limits 0 and
    // 1 the result is "--threshold: Value 1.5 is not a number from 0 to 1". Both ends of the range
    // are allowed.
    if (!value || (!std::isnan(*value) && *value >= low && *value <= high)) {
        return {};
    }
    return std::string(option) + ": Value " + numberText(*value) + " is not a number from " +
           numberText(low) + " to " + numberText(high);
}

// For values without an upper limit: infinity and NaN are refused along with negative numbers.
std::string notAtLeastZero(const char* option, std::optional<double> value) {
    if (!value || (std::isfinite(*value) && *value >= 0.0)) {
        return {};
    }
    return std::string(option) + ": Value " + numberText(*value) +
           " is not a finite number of at least 0";
}

// The counts are parsed as signed numbers so that a negative one can be reported here.
// checkCompareOptions later casts them to unsigned types, where -1 would become an enormous limit.
std::string negative(const char* option, std::optional<std::int64_t> value) {
    if (!value || *value >= 0) {
        return {};
    }
    return std::string(option) + ": Value " + std::to_string(*value) + " is negative";
}

}  // namespace

// Binds each option to a field of options, which must therefore outlive the parse. An option that
// is not typed leaves its field alone: the defaults come from CompareOptions, and an optional that
// stays empty later tells "not given" from any value.
void addCompareOptions(CLI::App& app, CompareOptions& options) {
    app.add_option("--method", options.method,
                   "resampling when the sizes differ (default: the one the program's name\n"
                   "begins with, else bilinear)")
        ->check(CLI::IsMember({"neighbour", "bilinear", "trilinear", "bicubic"}))
        ->group(kSizeGroup);
    app.add_option("--size-mismatch", options.sizeMismatch,
                   "resample (the default) brings SECOND to FIRST's size;\n"
                   "fail compares and writes nothing and exits with 1")
        ->check(CLI::IsMember({"resample", "fail"}))
        ->group(kSizeGroup);

    app.add_option("--output,-o", options.output,
                   "write the difference here instead: .jpg/.jpeg (JPEG, quality 95)\n"
                   "or .png (the colour channels, lossless)")
        ->group(kOutputGroup);
    app.add_option("--style", options.style,
                   "what the difference file shows: abs (the default) |FIRST - SECOND| per\n"
                   "channel; highlight FIRST as faded grey with changed pixels in the diff\n"
                   "colour, anti-aliased ones yellow, ignored ones blue; mask the changed\n"
                   "pixels on black (transparent in a .png)")
        ->check(CLI::IsMember({"abs", "highlight", "mask"}))
        ->group(kOutputGroup);
    app.add_option("--fade", options.fade,
                   "highlight: how far FIRST's grey is blended towards white, 0 to 1\n"
                   "(default 0.1)")
        ->group(kOutputGroup);
    // Kept as text here; checkCompareOptions parses it, so a malformed colour gets that function's
    // message.
    app.add_option("--diff-color", options.diffColour,
                   "highlight and mask: the colour of changed pixels (default #ff0000)")
        ->type_name("#RRGGBB")
        ->group(kOutputGroup);
    app.add_flag("--json", options.json,
                 "print one JSON object with every figure instead of the summary line")
        ->group(kOutputGroup);
    app.add_flag("--report", options.report,
                 "print the figures in a few lines after the summary line")
        ->group(kOutputGroup);

    // With the default T of 0.1 the limit is 35215 * 0.01 = 352.15. The range of T is tested in
    // checkCompareOptions.
    app.add_option("--threshold", options.threshold,
                   "colour tolerance T from 0 to 1 (default 0.1): a pixel is changed when\n"
                   "its YIQ difference exceeds 35215 * T^2; 0 counts every difference")
        ->group(kMeasureGroup);
    app.add_flag("--ignore-antialiasing", options.ignoreAntialiasing,
                 "leave out changed pixels that look like anti-aliased edges")
        ->group(kMeasureGroup);
    app.add_flag("--ssim", options.ssim, "also compute the mean SSIM of the lumas (a second pass)")
        ->group(kMeasureGroup);
    app.add_option("--max-regions", options.maxRegions,
                   "list at most this many regions of changed pixels, the largest first\n"
                   "(default 20)")
        ->group(kMeasureGroup);

    // Each --ignore takes exactly one word. A vector option would otherwise go on collecting, and
    // in "--ignore 0,0,10,10 a.png b.png" swallow the two paths. take_all keeps the boxes of
    // repeated options, and the commas stay in the text for parseBox.
    app.add_option("--ignore", options.ignoreBoxes,
                   "X,Y,W,H: take the pixels of this box as equal (repeatable; clipped\n"
                   "to the image)")
        ->type_name("INT,INT,INT,INT")
        ->expected(1)
        ->allow_extra_args(false)
        ->take_all()
        ->group(kIgnoreGroup);
    app.add_option("--mask", options.mask,
                   "an image of FIRST's size whose opaque light pixels (alpha and luma\n"
                   "at least 128) mark the pixels to take as equal")
        ->group(kIgnoreGroup);

    app.add_option("--min-similarity", options.minSimilarity,
                   "fail when the similarity is below this percentage (0 to 100)")
        ->check(CLI::Range(0.0, 100.0))
        ->group(kGateGroup);
    app.add_option("--max-changed-pixels", options.maxChangedPixels,
                   "fail when more than this many pixels changed")
        ->group(kGateGroup);
    app.add_option("--max-changed-percent", options.maxChangedPercent,
                   "fail when more than this percentage of the pixels changed (0 to 100)")
        ->group(kGateGroup);
    app.add_option("--min-psnr", options.minPsnr,
                   "fail when the PSNR is below this many dB (identical colours always pass)")
        ->group(kGateGroup);
    app.add_option("--min-ssim", options.minSsim,
                   "fail when the SSIM is below this value (-1 to 1); implies --ssim")
        ->group(kGateGroup);
}

// Reads number, comma, number and so on with p moving along the text. "10,20,30,40" gives X 10, Y
// 20, W 30, H 40; "10,20,30" fails in the fourth round, where p is already at the end instead of
// at a comma.
std::optional<Box> parseBox(const std::string& text) {
    std::int64_t values[4];
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (int k = 0; k < 4; ++k) {
        if (k > 0) {
            if (p == end || *p != ',') {
                return std::nullopt;
            }
            ++p;
        }
        // Whole numbers only: no sign, no blank, no fraction.
        if (p == end || *p < '0' || *p > '9') {
            return std::nullopt;
        }
        const auto [next, ec] = std::from_chars(p, end, values[k]);
        // ec must be tested first: when the number overflows 64 bits, from_chars leaves values[k]
        // unset. The second test refuses anything above 2147483647, so the casts to int32 below
        // lose nothing.
        if (ec != std::errc{} || values[k] > std::numeric_limits<std::int32_t>::max()) {
            return std::nullopt;
        }
        p = next;
    }
    // Text left over after the fourth number, as in "1,2,3,4,5", is refused, and so is a box
    // without any area.
    if (p != end || values[2] < 1 || values[3] < 1) {
        return std::nullopt;
    }
    return Box{static_cast<std::int32_t>(values[0]), static_cast<std::int32_t>(values[1]),
               static_cast<std::int32_t>(values[2]), static_cast<std::int32_t>(values[3])};
}

CheckedOptions checkCompareOptions(const CompareOptions& options) {
    CheckedOptions checked;
    // All the checks run while the list is built, but the first error in list order is the one
    // reported. The elements of an initializer list are const, so the loop takes a copy that can
    // be moved from.
    for (std::string error : {
             outOfRange("--threshold", options.threshold, 0.0, 1.0),
             outOfRange("--fade", options.fade, 0.0, 1.0),
             // The range check lets "nan" through, and no similarity is below NaN: a gate that
             // always passed.
             outOfRange("--min-similarity", options.minSimilarity, 0.0, 100.0),
             outOfRange("--max-changed-percent", options.maxChangedPercent, 0.0, 100.0),
             notAtLeastZero("--min-psnr", options.minPsnr),
             outOfRange("--min-ssim", options.minSsim, -1.0, 1.0),
             negative("--max-regions", options.maxRegions),
             negative("--max-changed-pixels", options.maxChangedPixels),
         }) {
        if (!error.empty()) {
            checked.error = std::move(error);
            return checked;
        }
    }
    // Only isSupportedFile is asked here. Whether the mask can be read and has the first image's
    // size is found out in comparePair.
    if (!options.mask.empty() && !isSupportedFile(options.mask)) {
        checked.error =
            "--mask: " + options.mask + " is not a .png, .jpg, .jpeg, .bmp or .tga file";
        return checked;
    }

    ComparePlan plan;
    // The option's IsMember check admits only the three names, so the last case stands for abs.
    plan.style = options.style == "highlight" ? PictureStyle::highlight
                 : options.style == "mask"    ? PictureStyle::mask
                                              : PictureStyle::abs;
    // A colour or a fade that the style does not draw would be dropped without a word.
    if (options.fade && plan.style != PictureStyle::highlight) {
        checked.error = "--fade: applies to --style highlight only";
        return checked;
    }
    if (options.fade) {
        plan.styleOptions.fade = *options.fade;
    }
    if (options.diffColour) {
        // The colour is parsed before the style is looked at, so a malformed one is reported as
        // such even under abs.
        const auto colour = parseHexColour(*options.diffColour);
        if (!colour) {
            checked.error = "--diff-color: " + *options.diffColour + " is not a colour #RRGGBB";
            return checked;
        }
        if (plan.style == PictureStyle::abs) {
            checked.error = "--diff-color: applies to --style highlight or mask only";
            return checked;
        }
        plan.styleOptions.diffColour = *colour;
    }
    // A text that parseMethodName does not know falls back to bilinear.
    plan.method = parseMethodName(options.method).value_or(ResizeMethod::bilinear);
    plan.sizeMismatch =
        options.sizeMismatch == "fail" ? SizeMismatch::fail : SizeMismatch::resample;
    for (const std::string& text : options.ignoreBoxes) {
        const auto box = parseBox(text);
        if (!box) {
            checked.error = "--ignore: " + text +
                            " is not a box X,Y,W,H of whole numbers, X and Y at least 0, W and H "
                            "at least 1";
            return checked;
        }
        // boxes and boxTexts grow together, one entry each per option: checkAgainstImages uses one
        // index for both to quote the box it refuses.
        plan.boxes.push_back(*box);
        plan.boxTexts.push_back(text);
    }
    plan.mask = options.mask;
    plan.measures.threshold = options.threshold;
    plan.measures.ignoreAntialiasing = options.ignoreAntialiasing;
    // The --min-ssim gate needs the value to compare with, so it switches the second pass on by
    // itself.
    plan.measures.ssim = options.ssim || options.minSsim.has_value();
    // Negative values were refused above, so the cast keeps the number. 0 is allowed.
    plan.measures.maxRegions = static_cast<std::size_t>(options.maxRegions);
    plan.gates.minSimilarity = options.minSimilarity;
    if (options.maxChangedPixels) {
        plan.gates.maxChangedPixels = static_cast<std::uint64_t>(*options.maxChangedPixels);
    }
    plan.gates.maxChangedPercent = options.maxChangedPercent;
    plan.gates.minPsnr = options.minPsnr;
    plan.gates.minSsim = options.minSsim;
    // Every option but the old ones asks for the figures; without one the run is today's.
    plan.figures = options.json || options.report || plan.gates.needFigures() ||
                   options.ignoreAntialiasing || plan.measures.ssim || !plan.boxes.empty() ||
                   !plan.mask.empty();
    checked.plan = std::move(plan);
    return checked;
}

}  // namespace duoglance
