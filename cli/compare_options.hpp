// The options of one comparison, as the command line takes them: registering them with CLI11,
// checking their values, and turning them into the settings and gates of a run.
//
// Anything that can be checked before a file is read is checked by checkCompareOptions; what
// needs the decoded images (a box inside the image, the mask's size) by planForImages in
// cli/compare_pair.hpp. Every refusal is a usage error whose text names the option and the value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/figures.hpp"
#include "engine/picture_style.hpp"
#include "engine/resize.hpp"
#include "front/gates.hpp"

namespace CLI {
class App;
}

namespace duoglance {

enum class SizeMismatch {
    resample,  // bring the second image to the first one's size; the default
    fail,      // compare nothing, write nothing, fail the "size" gate
};

// The values as given; strings stay strings until checked.
struct CompareOptions {
    std::string method;  // filled with the program name's method before parsing
    std::string output;
    std::string style = "abs";
    std::optional<double> fade;             // --style highlight only
    std::optional<std::string> diffColour;  // "#RRGGBB", --style highlight or mask only
    bool json = false;
    bool report = false;
    double threshold = 0.1;
    bool ignoreAntialiasing = false;
    std::vector<std::string> ignoreBoxes;  // "X,Y,W,H" each
    std::string mask;
    bool ssim = false;
    std::int64_t maxRegions = 20;
    std::string sizeMismatch = "resample";
    std::optional<double> minSimilarity;
    std::optional<std::int64_t> maxChangedPixels;
    std::optional<double> maxChangedPercent;
    std::optional<double> minPsnr;
    std::optional<double> minSsim;
};

// Registers every option but the files, in groups for --help.
void addCompareOptions(CLI::App& app, CompareOptions& options);

// What the checked options ask for.
struct ComparePlan {
    ResizeMethod method = ResizeMethod::bilinear;
    SizeMismatch sizeMismatch = SizeMismatch::resample;
    PictureStyle style = PictureStyle::abs;
    StyleOptions styleOptions;
    bool figures = false;  // measure the figures (--json, --report, a figure gate, ignoring)
    MeasureOptions measures;
    std::vector<Box> boxes;
    std::vector<std::string> boxTexts;  // as given, for messages
    std::string mask;                   // the mask file's path, empty for none
    Gates gates;
};

// The plan, or the text of the first usage error ("--threshold: 1.5 is not a number from 0 to
// 1"), without the program's name.
struct CheckedOptions {
    std::optional<ComparePlan> plan;
    std::string error;
};
CheckedOptions checkCompareOptions(const CompareOptions& options);

// "X,Y,W,H" as a box: four whole numbers, X and Y at least 0, W and H at least 1.
std::optional<Box> parseBox(const std::string& text);

}  // namespace duoglance
