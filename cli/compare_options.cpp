/*
 * Registers the options of a comparison with CLI11 and turns the parsed values into a ComparePlan,
 * or throws a UsageError that names the option at fault. This takes two steps: addCompareOptions
 * binds the fields of a CompareOptions to the parser, and after the parse checkCompareOptions
 * reads the same object. Numbers stay text until the second step, so their ranges and refusal
 * texts are decided here and not by CLI11. Gates come from the table kGatedFigures, whose index k
 * also picks the slot in gateLimits and in the plan's limits. The order of the checks matters,
 * since the first to throw decides the text shown.
 */
#include "cli/compare_options.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>

#include "cli/trouble.hpp"
#include "engine/shift_search.hpp"
#include "front/input_formats.hpp"
#include "front/input_notes.hpp"
#include "front/path_split.hpp"

namespace duoglance {

namespace {

// Headings of --help: CLI11 lists options whose group text is equal under one heading.
constexpr const char* kOutputGroup = "Output";
constexpr const char* kMeasureGroup = "Measures";
constexpr const char* kIgnoreGroup = "Ignoring regions";
constexpr const char* kSizeGroup = "Images of different sizes";
constexpr const char* kGateGroup = "Gates (exit status 1 when one fails)";

// The thresholds when --threshold is not given: the YIQ tolerance the peers default to, and a
// ΔE00 of 2, about twice a just noticeable difference, which screenshot noise stays below.
constexpr double kYiqThreshold = 0.1;
constexpr double kDeltaEThreshold = 2.0;

// Default stream formatting drops trailing zeros, so the bounds in a refusal read "from 0 to 1",
// where std::to_string would give "0.000000".
std::string numberText(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// text as a double, the whole of it: what strtod takes in the C locale, a leading "+" too, but
// no blank and no hexadecimal.
std::optional<double> parseNumber(const std::string& text) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    // std::from_chars takes no leading "+", so one is skipped here. "+0.5" is read as 0.5, while
    // "+" alone and "+-1" keep their sign and are refused by from_chars.
    if (begin != end && *begin == '+' && end - begin > 1 && begin[1] != '-') {
        ++begin;
    }
    double value = 0.0;
    const auto [next, ec] = std::from_chars(begin, end, value);
    // next != end refuses text with a tail: "0.1x" stops at the x, and "0x10" is read as 0 and
    // stops there too. A value too large for a double, such as 1e999, comes back with an error
    // code.
    if (begin == end || ec != std::errc{} || next != end) {
        return std::nullopt;
    }
    return value;
}

// text as a number from low to high; none when the option was not given. NaN is refused: no
// similarity is below it, and a gate on it would always pass.
std::optional<double> checkNumber(const char* option, const std::optional<std::string>& text,
                                  double low, double high) {
    if (!text) {
        return std::nullopt;
    }
    const std::optional<double> value = parseNumber(*text);
    // Both comparisons are false for NaN, which from_chars does read from "nan", so it falls
    // through to the refusal. The bounds themselves are accepted.
    if (value && *value >= low && *value <= high) {
        return value;
    }
    throw UsageError(std::string(option) + ": " + valueAsGiven(*text) + " is not a number from " +
                     numberText(low) + " to " + numberText(high));
}

// For values without an upper bound. The test for finite is needed because parseNumber also reads
// "inf", which is not below 0 and would pass as a limit that nothing exceeds.
std::optional<double> checkFiniteFromZero(const char* option,
                                          const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    const std::optional<double> value = parseNumber(*text);
    if (value && std::isfinite(*value) && *value >= 0.0) {
        return value;
    }
    throw UsageError(std::string(option) + ": " + valueAsGiven(*text) +
                     " is not a finite number of 0 or more");
}

// The largest std::uint64_t as the upper bound makes checkWholeNumber word its refusals as "of 0
// or more" instead of printing a twenty-digit range.
std::optional<std::uint64_t> checkCount(const char* option,
                                        const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    return checkWholeNumber(option, *text, 0, std::numeric_limits<std::uint64_t>::max());
}

// The gate limits, each as its row takes it. The order of the checks decides which refusal a
// run with several bad values shows: the gates of real numbers in table order, then
// --max-regions (checkRegionsAndCounts), then the gates of whole numbers.
void checkRealGates(const CompareOptions& options, Gates& gates) {
    for (std::size_t k = 0; k < kGateCount; ++k) {
        // Position k means the same gate in kGatedFigures, options.gateLimits and gates.limits, so
        // the three must keep the same order.
        const FigureGate& gate = *kGatedFigures[k]->gate;
        if (gate.limit == LimitKind::count) {
            continue;
        }
        // Passed on as a plain C string, so the option names in the table must end with a null
        // character.
        const char* option = gate.option.data();
        const std::optional<double> value =
            gate.limit == LimitKind::range
                ? checkNumber(option, options.gateLimits[k], gate.low, gate.high)
                : checkFiniteFromZero(option, options.gateLimits[k]);
        // A gate that was not given leaves its slot empty. That is different from a limit of 0,
        // which is a gate like any other.
        if (value) {
            gates.limits[k] = *value;
        }
    }
}

void checkCountGates(const CompareOptions& options, Gates& gates) {
    for (std::size_t k = 0; k < kGateCount; ++k) {
        const FigureGate& gate = *kGatedFigures[k]->gate;
        if (gate.limit != LimitKind::count) {
            continue;
        }
        // The limit is stored as a std::uint64_t and not as a double, so large counts stay exact.
        if (const auto count = checkCount(gate.option.data(), options.gateLimits[k])) {
            gates.limits[k] = *count;
        }
    }
}

// The numbers of the options, checked in this order, so that the first refusal is always the
// same one.
struct CheckedNumbers {
    double threshold = 0.0;
    std::optional<double> fade;
    std::uint64_t maxRegions = 0;
    Gates gates;
};

// The threshold read in the metric's units; each metric's own when none is given.
double checkThreshold(const CompareOptions& options) {
    // The metric decides the range as well as the default: --threshold 2 is accepted with
    // ciede2000 and refused with yiq, which ends at 1.
    if (options.colourMetric == colourMetricName(ColourMetric::ciede2000)) {
        return checkFiniteFromZero("--threshold", options.threshold).value_or(kDeltaEThreshold);
    }
    return checkNumber("--threshold", options.threshold, 0.0, 1.0).value_or(kYiqThreshold);
}

CheckedNumbers checkNumbers(const CompareOptions& options) {
    CheckedNumbers numbers;
    numbers.threshold = checkThreshold(options);
    numbers.fade = checkNumber("--fade", options.fade, 0.0, 1.0);
    checkRealGates(options, numbers.gates);
    // checkCount returns none only for an option without text, so maxRegions must hold its default
    // as text when the user gives none; otherwise this dereference would be undefined.
    numbers.maxRegions = *checkCount("--max-regions", options.maxRegions);
    checkCountGates(options, numbers.gates);
    return numbers;
}

// The style and what it draws with. A colour or a fade that the style does not draw would be
// dropped without a word.
void checkStyle(const CompareOptions& options, std::optional<double> fade, ComparePlan& plan) {
    // Text other than "highlight" and "mask" means abs. The parser's IsMember check on --style has
    // already refused unknown names by then.
    plan.style = options.style == "highlight" ? PictureStyle::highlight
                 : options.style == "mask"    ? PictureStyle::mask
                                              : PictureStyle::abs;
    if (fade && plan.style != PictureStyle::highlight) {
        throw UsageError("--fade: applies to --style highlight only");
    }
    // Without --fade the value already in styleOptions stays.
    if (fade) {
        plan.styleOptions.fade = *fade;
    }
    if (options.diffColour) {
        // The colour is parsed before the style is looked at, so a malformed colour is refused as
        // such even with --style abs.
        const auto colour = parseHexColour(*options.diffColour);
        if (!colour) {
            throw UsageError("--diff-color: " + *options.diffColour + " is not a colour #RRGGBB");
        }
        if (plan.style == PictureStyle::abs) {
            throw UsageError("--diff-color: applies to --style highlight or mask only");
        }
        plan.styleOptions.diffColour = *colour;
    }
}

void checkBoxes(const std::vector<std::string>& texts, ComparePlan& plan) {
    for (const std::string& text : texts) {
        const auto box = parseBox(text);
        if (!box) {
            throw UsageError("--ignore: " + text +
                             " is not a box X,Y,W,H of whole numbers, X and Y at least 0, W and H "
                             "at least 1");
        }
        // boxes and boxTexts grow together, so the text at an index is what the user typed for the
        // box at that index.
        plan.boxes.push_back(*box);
        plan.boxTexts.push_back(text);
    }
}

void addSizeOptions(CLI::App& app, CompareOptions& options) {
    // The names allowed here must be ones parseMethodName knows: checkCompareOptions falls back to
    // bilinear for a name it can't parse and gives no refusal.
    app.add_option("--method", options.method,
                   "resampling when the sizes differ (default: the one the program's name\n"
                   "begins with, else bilinear)")
        ->check(CLI::IsMember({"neighbour", "bilinear", "trilinear", "bicubic"}))
        ->group(kSizeGroup);
    app.add_option("--size-mismatch", options.sizeMismatch,
                   "resample (the default) brings SECOND to FIRST's size;\n"
                   "fail compares and writes nothing and exits with 1;\n"
                   "overlap compares the common top-left area, every pixel outside it\n"
                   "changed; pad compares on the larger size, the missing area transparent")
        ->check(CLI::IsMember({"resample", "fail", "overlap", "pad"}))
        ->group(kSizeGroup);
    app.add_flag("--align-rows", options.alignRows,
                 "match the rows of screenshots of different heights first, so that an\n"
                 "inserted or removed band counts as such and the content below it is\n"
                 "compared with its moved counterpart")
        ->group(kSizeGroup);
}

void addOutputOptions(CLI::App& app, CompareOptions& options) {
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
    // type_name changes only what --help shows. The value is kept as text and checked by
    // checkNumber, as for the other options labelled FLOAT.
    app.add_option("--fade", options.fade,
                   "highlight: how far FIRST's grey is blended towards white, 0 to 1\n"
                   "(default 0.1)")
        ->type_name("FLOAT")
        ->group(kOutputGroup);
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
}

void addColourMetricOption(CLI::App& app, CompareOptions& options) {
    // The allowed values are built with colourMetricName, the function checkThreshold and
    // checkCompareOptions compare against, so a renamed metric can't be accepted here and missed
    // there.
    app.add_option("--colour-metric", options.colourMetric,
                   "what --threshold measures: yiq (the default) or ciede2000, the CIEDE2000\n"
                   "colour difference in Delta E units, 0 or more (default 2; 0 counts every\n"
                   "difference, 1 is about the least a person sees); the other figures and\n"
                   "--ignore-antialiasing's test are the same for both")
        ->check(CLI::IsMember({std::string(colourMetricName(ColourMetric::yiq)),
                               std::string(colourMetricName(ColourMetric::ciede2000))}))
        ->group(kMeasureGroup);
}

void addMeasureOptions(CLI::App& app, CompareOptions& options) {
    app.add_option("--threshold", options.threshold,
                   "colour tolerance T from 0 to 1 (default 0.1): a pixel is changed when\n"
                   "its YIQ difference exceeds 35215 * T^2; 0 counts every difference")
        ->type_name("FLOAT")
        ->group(kMeasureGroup);
    addColourMetricOption(app, options);
    app.add_flag("--ignore-antialiasing", options.ignoreAntialiasing,
                 "leave out changed pixels that look like anti-aliased edges")
        ->group(kMeasureGroup);
    app.add_flag("--ssim", options.ssim, "also compute the mean SSIM of the lumas (a second pass)")
        ->group(kMeasureGroup);
    app.add_flag("--gmsd", options.gmsd,
                 "also compute the GMSD of the lumas (gradient magnitude similarity\n"
                 "deviation, 0 for alike images; a pass of its own)")
        ->group(kMeasureGroup);
    app.add_flag(std::string(kAutoOrientOption), options.autoOrient,
                 "turn each image upright by its EXIF orientation before comparing\n"
                 "(the difference, the boxes and the mask are then upright too)")
        ->group(kMeasureGroup);
    app.add_option("--max-regions", options.maxRegions,
                   "list at most this many regions of changed pixels, the largest first\n"
                   "(default 20)")
        ->type_name("INT")
        ->group(kMeasureGroup);
}

// The help text below spells out the 8, while checkCompareOptions refuses by the constant.
// Changing the constant stops the build until the help is changed too.
static_assert(kMaxShiftTolerance == 8, "--help names the largest shift tolerance");

void addShiftOption(CLI::App& app, CompareOptions& options) {
    app.add_option("--shift-tolerance", options.shiftTolerance,
                   "N from 0 to 8 (default 0): a changed pixel whose colours both images\n"
                   "show within the threshold at most N pixels away counts as shifted")
        ->type_name("INT")
        ->group(kMeasureGroup);
}

void addIgnoreOptions(CLI::App& app, CompareOptions& options) {
    // A repeatable option would otherwise go on taking the arguments that follow. With exactly one
    // value per use, "--ignore 0,0,10,10 a.png b.png" leaves both files as positionals, and
    // take_all keeps the boxes of repeated uses.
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
}

void addGateOptions(CLI::App& app, CompareOptions& options) {
    for (std::size_t k = 0; k < kGateCount; ++k) {
        const FigureGate& gate = *kGatedFigures[k]->gate;
        // Binds straight to the slot k of gateLimits that checkRealGates and checkCountGates read
        // later, so a new row in the table gets its option, help and check without a change here.
        app.add_option(std::string(gate.option), options.gateLimits[k], std::string(gate.help))
            ->type_name(gate.limit == LimitKind::count ? "INT" : "FLOAT")
            ->group(kGateGroup);
    }
    app.add_flag("--exit-zero", options.exitZero,
                 "exit with 0 though a gate failed, or with folders a pair failed or\n"
                 "a file is missing or new (trouble still exits with 2)")
        ->group(kGateGroup);
}

}  // namespace

// CLI11 keeps references to the fields and writes them during the parse, so options must stay
// alive and in place until the parse is over. Call checkCompareOptions after that.
void addCompareOptions(CLI::App& app, CompareOptions& options) {
    addSizeOptions(app, options);
    addOutputOptions(app, options);
    addMeasureOptions(app, options);
    addShiftOption(app, options);
    addIgnoreOptions(app, options);
    addGateOptions(app, options);
}

// The extension is compared in lower case and with its dot, so "out.PNG" gives png. None means the
// extension is missing or is not one of these three, and the caller decides what follows.
std::optional<DifferenceFormat> differenceFormatFor(const std::string& path) {
    const std::string ext = lowerAscii(splitPath(path).ext);
    if (ext == ".png") {
        return DifferenceFormat::png;
    }
    if (ext == ".jpg" || ext == ".jpeg") {
        return DifferenceFormat::jpeg;
    }
    return std::nullopt;
}

void refuseEmptyPath(std::string_view option, const std::string& path) {
    if (path.empty()) {
        throw UsageError(std::string(option) + ": the path is empty");
    }
}

// Shows empty text as a pair of quotes, so that a refusal reads --threshold: "" is not a number
// and not with a gap where the value belongs.
std::string valueAsGiven(const std::string& text) {
    return text.empty() ? std::string("\"\"") : text;
}

// Reads four numbers with a comma between neighbours: "10,20,300,400" gives X 10, Y 20, W 300, H
// 400. None is returned for anything else, including "10,20,0,5" with its width of 0.
std::optional<Box> parseBox(const std::string& text) {
    // Wider than the fields of Box, so that a value just above the 32-bit range is read whole and
    // refused by comparison instead of being cut by the cast.
    std::int64_t values[4];
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (int k = 0; k < 4; ++k) {
        if (k > 0) {
            // Reaching the end here means too few numbers, as in "1,2,3". A fraction ends up here
            // too: "1.5,2,3,4" leaves p on the dot, which is not a comma.
            if (p == end || *p != ',') {
                return std::nullopt;
            }
            ++p;
        }
        // Whole numbers only: no sign, no blank, no fraction.
        if (p == end || *p < '0' || *p > '9') {
            return std::nullopt;
        }
        // from_chars would accept a minus sign for this signed type; the digit test above rules it
        // out, so no value can be negative. Digits beyond 64 bits come back as an error code.
        const auto [next, ec] = std::from_chars(p, end, values[k]);
        if (ec != std::errc{} || values[k] > std::numeric_limits<std::int32_t>::max()) {
            return std::nullopt;
        }
        p = next;
    }
    // p != end refuses anything after the fourth number, such as a fifth one. X and Y may be 0,
    // but a box needs at least one pixel each way.
    if (p != end || values[2] < 1 || values[3] < 1) {
        return std::nullopt;
    }
    return Box{static_cast<std::int32_t>(values[0]), static_cast<std::int32_t>(values[1]),
               static_cast<std::int32_t>(values[2]), static_cast<std::int32_t>(values[3])};
}

std::string_view sizeMismatchName(SizeMismatch policy) noexcept {
    // No default label, so a compiler can warn when a new policy has no case. resample leaves the
    // switch for the return below, which also gives the function a result on the remaining path.
    switch (policy) {
        case SizeMismatch::fail:
            return "fail";
        case SizeMismatch::overlap:
            return "overlap";
        case SizeMismatch::pad:
            return "pad";
        case SizeMismatch::resample:
            break;
    }
    return "resample";
}

// Parses text as a whole number from low to high, both included, or throws a UsageError. A high of
// the largest std::uint64_t stands for no upper limit and changes the wording. With 0 to 8, "8" is
// returned and "9" is refused as "not a whole number from 0 to 8".
std::uint64_t checkWholeNumber(std::string_view option, const std::string& text, std::uint64_t low,
                               std::uint64_t high) {
    const std::string range = high == std::numeric_limits<std::uint64_t>::max()
                                  ? "of " + std::to_string(low) + " or more"
                                  : "from " + std::to_string(low) + " to " + std::to_string(high);
    const std::string refusal = std::string(option) + ": " + valueAsGiven(text);
    // Signs, blanks and fractions are refused here. As only digits are left, from_chars can't stop
    // early, and next needs no test.
    const bool digits = !text.empty() && std::all_of(text.begin(), text.end(),
                                                     [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) {
        throw UsageError(refusal + " is not a whole number " + range);
    }
    std::uint64_t parsed = 0;
    const auto [next, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // Without an upper limit, "not a whole number of 0 or more" would be untrue of
    // 18446744073709551616, so overflow gets a text of its own. With a limit, overflow is simply
    // out of range and goes to the test below.
    if (ec == std::errc::result_out_of_range && high == std::numeric_limits<std::uint64_t>::max()) {
        throw UsageError(refusal + " is larger than " + std::to_string(high));
    }
    // The error code has to be tested too: on overflow parsed keeps its 0, which would pass as in
    // range when low is 0.
    if (ec != std::errc{} || parsed < low || parsed > high) {
        throw UsageError(refusal + " is not a whole number " + range);
    }
    return parsed;
}

// Builds the plan from parsed options or throws the first refusal. The order is the numbers, the
// mask's file type, the style with its fade and colour, the boxes, then the shift tolerance.
// Moving a check changes which text a run with several bad values shows.
ComparePlan checkCompareOptions(const CompareOptions& options) {
    const CheckedNumbers numbers = checkNumbers(options);
    // An empty path means no mask was given, so it must not be held against the list of file
    // types.
    if (!options.mask.empty() && !isSupportedFile(options.mask)) {
        throw UsageError("--mask: " + options.mask + " is not a " + extensionList(", ", " or ") +
                         " file");
    }
    ComparePlan plan;
    checkStyle(options, numbers.fade, plan);
    plan.method = parseMethodName(options.method).value_or(ResizeMethod::bilinear);
    // Comparing with sizeMismatchName keeps the spelling of these policies in one function.
    // resample is left out of the list: when nothing matches, the plan keeps the policy it started
    // with.
    for (const SizeMismatch policy :
         {SizeMismatch::fail, SizeMismatch::overlap, SizeMismatch::pad}) {
        if (options.sizeMismatch == sizeMismatchName(policy)) {
            plan.sizeMismatch = policy;
        }
    }
    plan.alignRows = options.alignRows;
    checkBoxes(options.ignoreBoxes, plan);
    plan.mask = options.mask;
    plan.measures.threshold = numbers.threshold;
    plan.measures.colourMetric = options.colourMetric == colourMetricName(ColourMetric::ciede2000)
                                     ? ColourMetric::ciede2000
                                     : ColourMetric::yiq;
    plan.measures.ignoreAntialiasing = options.ignoreAntialiasing;
    if (options.shiftTolerance) {
        // The cast to int loses nothing, as checkWholeNumber returns at most kMaxShiftTolerance,
        // which is 8.
        plan.measures.shiftTolerance = static_cast<int>(
            checkWholeNumber("--shift-tolerance", *options.shiftTolerance, 0, kMaxShiftTolerance));
    }
    plan.measures.ssim = options.ssim;
    plan.measures.gmsd = options.gmsd;
    plan.measures.maxRegions = static_cast<std::size_t>(numbers.maxRegions);
    plan.gates = numbers.gates;
    plan.autoOrient = options.autoOrient;
    // As cmp and the other comparers have it, and as a folder of screenshots wants it: images
    // that differ fail unless a gate given says how much they may.
    if (!plan.gates.anyGiven()) {
        // One changed pixel is then enough to fail. Any gate given replaces this one: with
        // --min-ssim alone, the number of changed pixels no longer decides. It has to be set
        // before plan.figures is worked out, which asks the gates whether they need the figures.
        plan.gates.limits[gateIndex("changedPixels")] = std::uint64_t{0};
    }
    // A gate on a figure that needs a measure of its own asks for it (--min-ssim: --ssim).
    for (std::size_t k = 0; k < kGateCount; ++k) {
        if (plan.gates.limits[k] && kGatedFigures[k]->askedBy != nullptr) {
            // askedBy points to a flag among the measures and is null for figures without one. The
            // flag is only ever switched on, so --ssim without a gate keeps its effect. This also
            // comes before plan.figures, which reads the ssim and gmsd flags.
            plan.measures.*kGatedFigures[k]->askedBy = true;
        }
    }
    // Only the options that show, gate or change the figures ask for them (the default gate on
    // the changed pixels does); a gate on the similarity alone measures the ratio alone.
    plan.figures = options.json || options.report || plan.gates.needFigures() ||
                   options.ignoreAntialiasing || plan.measures.shiftTolerance > 0 ||
                   plan.measures.ssim || plan.measures.gmsd || !plan.boxes.empty() ||
                   !plan.mask.empty();
    return plan;
}

}  // namespace duoglance
