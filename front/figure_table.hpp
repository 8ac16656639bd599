// The figures of a comparison, each described once in kFigures: its JSON key, the words, unit
// and decimals of every face that shows it (the --report lines, the folder page, the window's
// status bar) and the gate that may hold it to a limit.
//
// The command line's JSON and report lines, the gate options and their checks, report.json's
// "gates", the folder page's figure rows, the window's figures and failedGates all read their
// keys, words and numbers from here; a scalar figure added to DifferenceFigures and given a row
// appears on every face its row names; a figure of a shape of its own (the sizes of a canvas,
// the rows of an alignment) gives every face the words of its summary, and the JSON has its
// key only where the comparison has it. Rows are in the order of the JSON object, which the
// folder page, the window and the gate options keep; the --report lines follow textOrder and the
// failed gates kGateOrder (front/gates.hpp). Constant, Qt-free, no state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "engine/figures.hpp"
#include "engine/gmsd.hpp"
#include "engine/ssim.hpp"

namespace duoglance {

// Fixed-point text with the given decimals and a full stop, whatever the locale; "?" for a value
// too long to write.
std::string fixed(double value, int decimals);

// A scalar figure's value: none (not measured, or none there is), a count or a real number.
using FigureValue = std::variant<std::monostate, std::uint64_t, double>;

struct FigureWords;

// value in a face's words: a count in full, a real number with the face's decimals, each with
// the unit; or the none words (noneDeeper's, where it has them, for an input deeper than the
// comparison).
std::string figureText(const FigureValue& value, const FigureWords& words,
                       bool deeperInput = false);

// The none words of a face, for inputs of 8 bits per channel or for a deeper one.
std::string_view noneWords(const FigureWords& words, bool deeperInput) noexcept;

// Where a figure comes from and how it is laid out.
enum class FigureShape : std::uint8_t {
    count,           // a whole number of DifferenceFigures
    real,            // a double of DifferenceFigures, or the result's ratio
    similarityText,  // the result's similarity as the engine writes it, a string in JSON
    changedCount,    // a count shown with its share of the pixels (the row named by share)
    maxDifference,   // {value, channel, x, y}
    bounds,          // a box or null, shown with the regions
    regions,         // an array of boxes with their pixels
    sizes,           // the inputs' sizes and the size policy applied (engine/canvas.hpp)
    rows,            // the inserted, removed and matched bands of the row alignment
};

// One face's words for a figure. An empty label: the face shows the figure in no line or row
// of its own.
struct FigureWords {
    std::string_view label{};
    int decimals = 0;         // of a real value
    std::string_view unit{};  // after the value, with the blank before it where one is written
    // Instead of a value the comparison has not got. On the folder page a figure with words
    // here has a row for every pair with a difference file; without, only when it has a value.
    std::string_view none{};
    // Instead of none when an input stores more than 8 bits per channel: none then holds only
    // for what the comparison saw, the top 8 bits.
    std::string_view noneDeeper{};
};

enum class GateDirection : std::uint8_t {
    atLeast,  // a --min- gate: the figure fails below the limit
    atMost,   // a --max- gate: the figure fails above the limit
};

// The values a gate's option takes.
enum class LimitKind : std::uint8_t {
    range,           // a number from low to high
    finiteFromZero,  // a finite number of 0 or more
    count,           // a whole number of 0 or more
};

struct FigureGate {
    std::string_view name{};      // in "failed" and "Failed gates:"
    std::string_view option{};    // the command line's option
    std::string_view limitKey{};  // the limit's key in report.json's "gates"
    GateDirection direction = GateDirection::atLeast;
    LimitKind limit = LimitKind::range;
    double low = 0.0;  // range only
    double high = 0.0;
    std::string_view help{};    // --help's words for the option
    bool missingFails = false;  // a comparison without the figure fails (else it passes)
};

// When the --report lines show a figure's line (shapes with a line of their own: always).
enum class TextLine : std::uint8_t {
    always,
    whenMeasured,  // only when the figure has a value
    unlessZero,    // only when the figure is not 0
    whenAsked,     // only when askedBy asked for the figure, with the none words when it has none
};

struct Figure {
    std::string_view key{};  // in JSON; "changedPixels"
    FigureShape shape = FigureShape::count;
    // The value of a count, real, changedCount or similarityText shape; none when figures is
    // null and the figure needs them. ratio is read by the rows of the ratio alone, so callers
    // of a measured figure pass any. Null for the other shapes.
    FigureValue (*value)(double ratio, const DifferenceFigures* figures) = nullptr;
    bool measured = true;      // a figure of DifferenceFigures, not of the ratio every run has
    std::string_view share{};  // changedCount: the key of the share shown beside the count
    FigureWords text{};        // the --report lines
    FigureWords page{};        // the folder page's figure table
    FigureWords window{};      // the window's status bar
    int textOrder = 0;         // the place of the figure's line among the --report lines
    TextLine textLine = TextLine::always;
    bool MeasureOptions::*askedBy = nullptr;  // the measure the figure needs; a gate on it sets it
    std::optional<FigureGate> gate{};
    // Whether the JSON object has the figure's key for these options; null: always. A figure
    // of an option that is off leaves the object as it is without the option (and its gate's key
    // is in report.json's "gates" only when the gate was given).
    bool (*keyWhen)(const MeasureOptions& options) = nullptr;
    // The words of a figure of a shape of its own that every face shows after its label, or
    // none when the comparison has not got it; the JSON then leaves its key out.
    std::optional<std::string> (*summary)(const DifferenceFigures& figures) = nullptr;
};

namespace figure_value {

// The value of a member of DifferenceFigures: a count, a double or an optional one.
template <auto member>
FigureValue of(double /*ratio*/, const DifferenceFigures* figures) {
    if (figures == nullptr) {
        return {};
    }
    const auto& value = figures->*member;
    using Type = std::remove_cvref_t<decltype(value)>;
    if constexpr (std::is_same_v<Type, std::uint64_t> || std::is_same_v<Type, double>) {
        return value;
    } else {
        return value ? FigureValue(*value) : FigureValue();
    }
}

inline FigureValue ratio(double ratio, const DifferenceFigures* /*figures*/) {
    return ratio;
}

// What the similarity gate compares: 100 - 100 * ratio in full, not the three decimals of
// the similarity's text.
inline FigureValue similarity(double ratio, const DifferenceFigures* /*figures*/) {
    return 100.0 - ratio * 100.0;
}

// A shift tolerance above 0 asked for the shifted pixels.
inline bool shiftsAsked(const MeasureOptions& options) {
    return options.shiftTolerance > 0;
}

// --gmsd (or its gate) asked for the GMSD.
inline bool gmsdAsked(const MeasureOptions& options) {
    return options.gmsd;
}
// "60 x 40 and 23 x 17 (pad)": the inputs' sizes and the policy applied.
std::optional<std::string> sizesSummary(const DifferenceFigures& figures);

// "40 inserted in 1 band, 12 removed in 1 band, 3 matched runs".
std::optional<std::string> rowsSummary(const DifferenceFigures& figures);

}  // namespace figure_value

static_assert(kSsimWindow == 11, "the SSIM row's none words name the window's size");
static_assert(kGmsdLeastSize == 6, "the GMSD row's none words name the least size");

inline constexpr std::array kFigures = {
    Figure{.key = "ratio",
           .shape = FigureShape::real,
           .value = figure_value::ratio,
           .measured = false},
    Figure{
        .key = "similarity",
        .shape = FigureShape::similarityText,
        .value = figure_value::similarity,
        .measured = false,
        // The page shows the engine's text; a failed gate's line writes the value with these
        // decimals, as the engine does.
        .page = {.label = "Similarity", .decimals = 3, .unit = " %"},
        .gate = FigureGate{.name = "similarity",
                           .option = "--min-similarity",
                           .limitKey = "minSimilarity",
                           .direction = GateDirection::atLeast,
                           .limit = LimitKind::range,
                           .low = 0.0,
                           .high = 100.0,
                           .help = "fail when the similarity is below this percentage (0 to 100)"}},
    Figure{.key = "changedPixels",
           .shape = FigureShape::changedCount,
           .value = figure_value::of<&DifferenceFigures::changedPixels>,
           .share = "changedPercent",
           .text = {.label = "Changed pixels"},
           .page = {.label = "Changed pixels"},
           .window = {.label = "Changed:"},
           .textOrder = 1,
           .gate = FigureGate{.name = "changedPixels",
                              .option = "--max-changed-pixels",
                              .limitKey = "maxChangedPixels",
                              .direction = GateDirection::atMost,
                              .limit = LimitKind::count,
                              .help = "fail when more than this many pixels changed"}},
    Figure{.key = "changedPercent",
           .shape = FigureShape::real,
           .value = figure_value::of<&DifferenceFigures::changedPercent>,
           .text = {.decimals = 3, .unit = "%"},
           .page = {.decimals = 3, .unit = " %"},
           .window = {.decimals = 3, .unit = "%"},
           .gate = FigureGate{.name = "changedPercent",
                              .option = "--max-changed-percent",
                              .limitKey = "maxChangedPercent",
                              .direction = GateDirection::atMost,
                              .limit = LimitKind::range,
                              .low = 0.0,
                              .high = 100.0,
                              .help = "fail when more than this percentage of the pixels changed "
                                      "(0 to 100)"}},
    Figure{.key = "antialiasedPixels",
           .shape = FigureShape::count,
           .value = figure_value::of<&DifferenceFigures::antialiasedPixels>,
           .text = {.label = "Anti-aliased pixels left out"},
           .textOrder = 2,
           .textLine = TextLine::whenMeasured},
    Figure{.key = "ignoredPixels",
           .shape = FigureShape::count,
           .value = figure_value::of<&DifferenceFigures::ignoredPixels>,
           .text = {.label = "Ignored pixels"},
           .textOrder = 3,
           .textLine = TextLine::unlessZero},
    Figure{.key = "maxDifference",
           .shape = FigureShape::maxDifference,
           .text = {.label = "Largest difference", .none = "none"},
           .textOrder = 5},
    Figure{.key = "changedBounds",
           .shape = FigureShape::bounds,
           .text = {.label = "Changed area", .none = "none"},
           .textOrder = 4},
    Figure{.key = "regions", .shape = FigureShape::regions},
    Figure{.key = "regionCount",
           .shape = FigureShape::count,
           .value = figure_value::of<&DifferenceFigures::regionCount>,
           .page = {.label = "Regions"}},
    Figure{.key = "psnr",
           .shape = FigureShape::real,
           .value = figure_value::of<&DifferenceFigures::psnr>,
           .text = {.label = "PSNR",
                    .decimals = 3,
                    .unit = " dB",
                    .none = "infinite (the colours are identical)",
                    .noneDeeper = "infinite (identical at 8 bits per channel)"},
           .page = {.label = "PSNR",
                    .decimals = 3,
                    .unit = " dB",
                    .none = "identical colours",
                    .noneDeeper = "identical at 8 bits per channel"},
           .window = {.label = "PSNR", .decimals = 2, .unit = " dB", .none = "infinite"},
           .textOrder = 6,
           // No PSNR means no colour difference: infinitely high, and the gate passes.
           .gate = FigureGate{.name = "psnr",
                              .option = "--min-psnr",
                              .limitKey = "minPsnr",
                              .direction = GateDirection::atLeast,
                              .limit = LimitKind::finiteFromZero,
                              .help = "fail when the PSNR is below this many dB (identical "
                                      "colours always pass)"}},
    Figure{.key = "ssim",
           .shape = FigureShape::real,
           .value = figure_value::of<&DifferenceFigures::ssim>,
           .text = {.label = "SSIM",
                    .decimals = 6,
                    .none = "not measured (images smaller than 11 x 11)"},
           .page = {.label = "SSIM", .decimals = 6},
           .textOrder = 7,
           .textLine = TextLine::whenAsked,
           .askedBy = &MeasureOptions::ssim,
           // An image smaller than the SSIM window has none: no figure is no pass.
           .gate = FigureGate{.name = "ssim",
                              .option = "--min-ssim",
                              .limitKey = "minSsim",
                              .direction = GateDirection::atLeast,
                              .limit = LimitKind::range,
                              .low = -1.0,
                              .high = 1.0,
                              .help = "fail when the SSIM is below this value (-1 to 1); implies "
                                      "--ssim",
                              .missingFails = true}},
    // Changed pixels a shift tolerance counts as moved; no gate: the gates count changed ones.
    Figure{.key = "shiftedPixels",
           .shape = FigureShape::count,
           .value = figure_value::of<&DifferenceFigures::shiftedPixels>,
           .text = {.label = "Shifted pixels left out"},
           .page = {.label = "Shifted pixels"},
           .window = {.label = "Shifted:"},
           .textOrder = 9,
           .textLine = TextLine::whenMeasured,
           .keyWhen = figure_value::shiftsAsked},
    Figure{.key = "gmsd",
           .shape = FigureShape::real,
           .value = figure_value::of<&DifferenceFigures::gmsd>,
           .text = {.label = "GMSD",
                    .decimals = 6,
                    .none = "not measured (images smaller than 6 x 6)"},
           .page = {.label = "GMSD", .decimals = 6},
           .window = {.label = "GMSD", .decimals = 4},
           .textOrder = 8,
           .textLine = TextLine::whenAsked,
           .askedBy = &MeasureOptions::gmsd,
           // As with SSIM: an image too small to have a GMSD does not pass a gate on it.
           .gate = FigureGate{.name = "gmsd",
                              .option = "--max-gmsd",
                              .limitKey = "maxGmsd",
                              .direction = GateDirection::atMost,
                              .limit = LimitKind::range,
                              .low = 0.0,
                              .high = 1.0,
                              .help = "fail when the GMSD is above this value (0 to 1); implies "
                                      "--gmsd",
                              .missingFails = true},
           .keyWhen = figure_value::gmsdAsked},
    Figure{.key = "sizes",
           .shape = FigureShape::sizes,
           .text = {.label = "Sizes"},
           .page = {.label = "Sizes"},
           .window = {.label = "Sizes:"},
           .textOrder = 10,
           .summary = figure_value::sizesSummary},
    Figure{.key = "rows",
           .shape = FigureShape::rows,
           .text = {.label = "Aligned rows"},
           .page = {.label = "Aligned rows"},
           .window = {.label = "Rows:"},
           .textOrder = 11,
           .summary = figure_value::rowsSummary},
};

// The row of key; a key no row has does not compile where the call is constant.
constexpr const Figure& figureNamed(std::string_view key) {
    for (const Figure& figure : kFigures) {
        if (figure.key == key) {
            return figure;
        }
    }
    throw "no figure of that key";
}

inline constexpr std::size_t kGateCount = [] {
    std::size_t count = 0;
    for (const Figure& figure : kFigures) {
        count += figure.gate ? 1 : 0;
    }
    return count;
}();

// The gated figures in table order: the order of the gate options and of report.json's "gates".
inline constexpr std::array<const Figure*, kGateCount> kGatedFigures = [] {
    std::array<const Figure*, kGateCount> gated{};
    std::size_t k = 0;
    for (const Figure& figure : kFigures) {
        if (figure.gate) {
            gated[k++] = &figure;
        }
    }
    return gated;
}();

// The index of the gate of that name in kGatedFigures; an unknown name does not compile.
consteval std::size_t gateIndex(std::string_view name) {
    for (std::size_t k = 0; k < kGateCount; ++k) {
        if (kGatedFigures[k]->gate->name == name) {
            return k;
        }
    }
    throw "no gate of that name";
}

}  // namespace duoglance
