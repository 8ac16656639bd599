// The options of one comparison, as the command line takes them: registering them with CLI11,
// checking their values, and turning them into the settings and gates of a run.
//
// Anything that can be checked before a file is read is checked by checkCompareOptions; what
// needs the decoded images (a box inside the image, the mask's size) by planForImages in
// cli/compare_pair.hpp. Every refusal is a UsageError (cli/trouble.hpp) whose text names the
// option and the value.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/figures.hpp"
#include "engine/picture_style.hpp"
#include "engine/resize.hpp"
#include "front/comparison_settings.hpp"
#include "front/gates.hpp"

namespace CLI {
class App;
}

namespace duoglance {

enum class SizeMismatch {
    resample,  // bring the second image to the first one's size; the default
    fail,      // compare nothing, write nothing, fail the "size" gate
    overlap,   // the larger canvas; every pixel outside the common area counts as changed
    pad,       // the larger canvas; the missing area transparent
};

// The values as given; strings stay strings until checked, numbers too, so that a refusal shows
// a number exactly as it was typed.
struct CompareOptions {
    std::string method;  // filled with the program name's method before parsing
    std::string output;
    std::string style = "abs";
    std::optional<std::string> fade;        // 0 to 1, --style highlight only
    std::optional<std::string> diffColour;  // "#RRGGBB", --style highlight or mask only
    bool json = false;
    bool report = false;
    // yiq: 0 to 1, 0.1 when not given; ciede2000: ΔE units, 0 or more, 2 when not given.
    std::optional<std::string> threshold;
    std::string colourMetric = "yiq";
    bool ignoreAntialiasing = false;
    std::optional<std::string> shiftTolerance;  // 0 to kMaxShiftTolerance
    std::vector<std::string> ignoreBoxes;       // "X,Y,W,H" each
    std::string mask;
    bool ssim = false;
    bool gmsd = false;
    bool autoOrient = false;
    std::string maxRegions = "20";  // a whole number
    std::string sizeMismatch = "resample";
    bool alignRows = false;
    // The gates' limits by gateIndex, each as its row of kFigures takes it.
    std::array<std::optional<std::string>, kGateCount> gateLimits;
    bool exitZero = false;  // a failed gate leaves the exit status 0; trouble still makes it 2
};

// Registers every option but the files, in groups for --help.
void addCompareOptions(CLI::App& app, CompareOptions& options);

// What the checked options ask for.
struct ComparePlan {
    ResizeMethod method = ResizeMethod::bilinear;
    SizeMismatch sizeMismatch = SizeMismatch::resample;
    // Match the rows of the two images before comparing them (engine/row_alignment.hpp); the
    // heights may then differ under every size policy, the widths as the policy says.
    bool alignRows = false;
    PictureStyle style = PictureStyle::abs;
    StyleOptions styleOptions;
    bool figures = false;  // measure the figures (--json, --report, a figure gate, ignoring)
    MeasureOptions measures;
    std::vector<Box> boxes;
    std::vector<std::string> boxTexts;  // as given, for messages
    std::string mask;                   // the mask file's path, empty for none
    // The gates given; with none, --max-changed-pixels 0: a pair passes only when no pixel
    // changed beyond the threshold.
    Gates gates;
    // Turn each image upright by its EXIF orientation before anything else
    // (engine/orientation.hpp); the mask, the boxes and the difference are then in the upright
    // frame.
    bool autoOrient = false;
};

// The plan. Throws UsageError for the first value refused ("--threshold: 1.5 is not a number
// from 0 to 1").
ComparePlan checkCompareOptions(const CompareOptions& options);

// The word of a size policy: "resample", "fail", "overlap", "pad".
std::string_view sizeMismatchName(SizeMismatch policy) noexcept;

// The format of a difference file by its extension, any case: .png, .jpg or .jpeg; none for
// another ("--output must end in .jpg, .jpeg or .png").
std::optional<DifferenceFormat> differenceFormatFor(const std::string& path);

// An empty path would mean the option was not given (the default file, or no mask): throws
// UsageError ("--output: the path is empty") for one.
void refuseEmptyPath(std::string_view option, const std::string& path);

// "X,Y,W,H" as a box: four whole numbers, X and Y at least 0, W and H at least 1.
std::optional<Box> parseBox(const std::string& text);

// A value as the user typed it, for a refusal: "" for an empty one, which would leave a gap.
std::string valueAsGiven(const std::string& text);

// text as a whole number from low to high: digits alone, no sign, no blank, no exponent. Else
// throws UsageError naming option and text as given ("--jobs: 0 is not a whole number from 1 to
// 1024"). high at its largest reads "of LOW or more".
std::uint64_t checkWholeNumber(std::string_view option, const std::string& text, std::uint64_t low,
                               std::uint64_t high);

}  // namespace duoglance
