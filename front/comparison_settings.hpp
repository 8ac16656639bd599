// What a comparison run is asked for and what it gives back: plain values, no code.
//
// ComparisonSettings goes into compareImages (compare_images.hpp), ComparisonResult comes out;
// the window fills the settings from its program name, the command line from its options.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/figures.hpp"
#include "engine/picture_style.hpp"
#include "engine/resize.hpp"

namespace duoglance {

inline constexpr int kJpegQuality = 95;

enum class DifferenceFormat {
    jpeg,  // quality 95, what the window always writes
    png,   // the colour channels, lossless (and alpha too for a mask picture)
};

struct ComparisonSettings {
    ResizeMethod method = ResizeMethod::bilinear;  // used only when the sizes differ
    DifferenceFormat format = DifferenceFormat::jpeg;
    // The figures to measure; none: the ratio alone, as the window has it. Pixels its mask
    // ignores are taken as equal in the difference image and the ratio too.
    std::optional<MeasureOptions> measures;
    // What the difference file shows; abs, the default, is the difference image itself. The
    // other styles need the pixels' classes: they are measured with measures when given, else
    // with styleMeasures (the defaults when none), which are not reported.
    PictureStyle style = PictureStyle::abs;
    StyleOptions styleOptions{};
    std::optional<MeasureOptions> styleMeasures{};
};

struct ComparisonResult {
    std::string outputPath;
    std::int32_t width = 0;  // the difference image's, which are the first image's
    std::int32_t height = 0;
    bool resized = false;  // the second image was resampled to the first one's size
    double ratio = 0.0;
    std::string similarity;                    // similarityText(ratio)
    std::optional<DifferenceFigures> figures;  // when settings.measures asked for them
};

}  // namespace duoglance
