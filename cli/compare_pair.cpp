#include "cli/compare_pair.hpp"

#include <exception>
#include <memory>
#include <utility>

#include "cli/trouble.hpp"
#include "engine/gmsd.hpp"
#include "engine/orientation.hpp"
#include "engine/picture_style.hpp"
#include "engine/ssim.hpp"
#include "front/compare_images.hpp"
#include "front/decode_pair.hpp"
#include "front/fitted_pair.hpp"
#include "front/input_formats.hpp"
#include "front/memory_budget.hpp"
#include "front/name_checks.hpp"
#include "front/path_split.hpp"
#include "front/run_texts.hpp"
#include "images/error.hpp"
#include "images/image_file.hpp"
#include "images/same_bytes.hpp"

namespace duoglance {

namespace {

std::string sizeText(std::int32_t width, std::int32_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// A size, of an image or of one known without its pixels.
struct Extent {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

Extent extentOf(const Image& image) {
    return {image.width, image.height};
}

// Throws UsageError for the first check that the decoded images refuse.
void checkAgainstImages(const ComparePlan& plan, const std::string& firstPath, const Extent& first,
                        const Image* mask) {
    if (mask != nullptr && (mask->width != first.width || mask->height != first.height)) {
        throw UsageError("--mask: " + fileName(plan.mask) + " is " +
                         sizeText(mask->width, mask->height) + ", " + fileName(firstPath) + " is " +
                         sizeText(first.width, first.height));
    }
    for (std::size_t k = 0; k < plan.boxes.size(); ++k) {
        if (!overlapsImage(plan.boxes[k], first.width, first.height)) {
            throw UsageError("--ignore " + plan.boxTexts[k] + ": the box lies outside the " +
                             sizeText(first.width, first.height) + " image " + fileName(firstPath));
        }
    }
    if (plan.gates.limits[gateIndex("ssim")] &&
        (first.width < kSsimWindow || first.height < kSsimWindow)) {
        throw UsageError(std::string(figureNamed("ssim").gate->option) +
                         ": SSIM needs images of at least " + sizeText(kSsimWindow, kSsimWindow) +
                         " pixels; " + fileName(firstPath) + " is " +
                         sizeText(first.width, first.height));
    }
    if (plan.gates.limits[gateIndex("gmsd")] &&
        (first.width < kGmsdLeastSize || first.height < kGmsdLeastSize)) {
        throw UsageError(std::string(figureNamed("gmsd").gate->option) +
                         ": GMSD needs images of at least " +
                         sizeText(kGmsdLeastSize, kGmsdLeastSize) + " pixels; " +
                         fileName(firstPath) + " is " + sizeText(first.width, first.height));
    }
}

[[noreturn]] void throwLoadFailure(const std::string& path, const std::exception_ptr& error,
                                   bool first) {
    throw PairLoadFailure(loadFailureText(path, reportOf(error).message), first, kindOf(error));
}

// The pair decoded; throws Trouble naming the first file that did not decode.
DecodedPair decodedOrThrow(const std::string& first, const std::string& second,
                           std::optional<std::uint64_t> usable) {
    DecodedPair pair = usable ? decodePair(first, second, *usable) : decodePair(first, second);
    if (pair.firstError) {
        throwLoadFailure(first, pair.firstError, true);
    }
    if (pair.secondError) {
        throwLoadFailure(second, pair.secondError, false);
    }
    return pair;
}

// The mask of --mask, none without one; throws UsageError when it does not decode.
std::optional<Image> loadMask(const ComparePlan& plan) {
    if (plan.mask.empty()) {
        return std::nullopt;
    }
    try {
        return loadImage(plan.mask);
    } catch (...) {
        throw UsageError("--mask: " +
                         loadFailureText(plan.mask, reportOf(std::current_exception()).message));
    }
}

ComparisonSettings settingsFor(const ComparePlan& plan, DifferenceFormat format, Extent first,
                               const std::optional<Image>& mask) {
    ComparisonSettings settings{plan.method, format, std::nullopt};
    settings.style = plan.style;
    settings.styleOptions = plan.styleOptions;
    if (plan.figures) {
        MeasureOptions measures = plan.measures;
        if (!plan.boxes.empty() || mask) {
            measures.ignore = std::make_shared<const IgnoreMask>(
                makeIgnoreMask(first.width, first.height, plan.boxes, mask ? &*mask : nullptr));
        }
        settings.measures = std::move(measures);
    } else {
        // --threshold alone reports nothing, yet it decides what a highlight or a mask shows.
        settings.styleMeasures = plan.measures;
    }
    return settings;
}

// The image turned as its EXIF orientation says, before the sizes are compared: the second is
// resampled, if at all, upright.
void upright(Image& image, const ImageFacts& facts) {
    if (facts.orientation && turnsImage(*facts.orientation)) {
        image = orientImage(image, *facts.orientation);
    }
}

// The highlight picture of a failed pair beside its difference file; a failure is the outcome's
// note, not the pair's error. The first image goes before the encoder starts: the picture, the
// encoder's rows and the file then take no more than the comparison did (memory_budget.hpp).
void writeHighlight(Image first, PairOutcome& outcome, const ComparisonSettings& settings,
                    const ComparePlan& plan, const std::string& path,
                    const std::vector<std::string>& inputs) {
    if (!outcome.result->figures || !settings.measures) {
        return;
    }
    try {
        Image picture;
        {
            const std::vector<PixelClass> classes = classifyPixels(
                *outcome.result->figures, *settings.measures, first.width, first.height);
            picture = highlightPicture(first, classes, plan.styleOptions);
            first = Image{};
        }
        savePNG(picture, path, inputs);
        outcome.highlightWritten = true;
    } catch (...) {
        outcome.highlightFailure = describeFailure(std::current_exception());
    }
}

SizeFit fitOf(SizeMismatch policy) {
    switch (policy) {
        case SizeMismatch::overlap:
            return SizeFit::overlap;
        case SizeMismatch::pad:
            return SizeFit::pad;
        case SizeMismatch::fail:
            return SizeFit::fail;
        default:
            return SizeFit::resample;
    }
}

// Whether the sizes refuse the pair under --size-mismatch fail: any difference, or with
// --align-rows a difference of the widths (the heights are the alignment's to match).
bool sizeRefused(const ComparePlan& plan, const Image& first, const Image& second) {
    const bool sameWidth = first.width == second.width;
    const bool sameHeight = first.height == second.height;
    return plan.sizeMismatch == SizeMismatch::fail &&
           (!sameWidth || (!sameHeight && !plan.alignRows));
}

// The pair on the frame of --size-mismatch overlap or pad and --align-rows; none when the pair
// is compared as it is (resampled when the sizes differ). Throws UsageError for rows of
// different widths that would be resampled, Trouble for rows that do not align.
std::optional<FittedPair> fittedPair(const ComparePlan& plan, const std::string& firstPath,
                                     const std::string& secondPath, const Image& first,
                                     const Image& second) {
    const bool sameSize = first.width == second.width && first.height == second.height;
    const SizeFit fit = fitOf(plan.sizeMismatch);
    if (!plan.alignRows && (sameSize || fit == SizeFit::resample || fit == SizeFit::fail)) {
        return std::nullopt;
    }
    if (plan.alignRows && fit == SizeFit::resample && first.width != second.width) {
        throw UsageError("--align-rows: " + fileName(firstPath) + " is " +
                         std::to_string(first.width) + " pixels wide, " + fileName(secondPath) +
                         " " + std::to_string(second.width) +
                         "; rows of different widths need --size-mismatch overlap or pad");
    }
    std::optional<FittedPair> pair;
    try {
        pair = fitPair(first, second, fit, plan.alignRows, plan.measures.colourMetric,
                       plan.measures.threshold);
    } catch (...) {
        throw Trouble(describeFailure(std::current_exception()), kindOf(std::current_exception()));
    }
    if (!pair) {
        throw Trouble("--align-rows: matching the rows of " + fileName(firstPath) + " and " +
                      fileName(secondPath) + " needs more than " +
                      std::to_string(kMaxAlignedRowDifference) +
                      " inserted and removed rows, the most that are aligned");
    }
    return pair;
}

// The sizes and the gates of a compared pair, once its result is in. Under overlap and pad, and
// with --align-rows, pairs of equal sizes report their sizes too, so that every pair of a folder
// has them.
void finishOutcome(PairOutcome& outcome, const ComparePlan& plan) {
    if (outcome.result->figures && !outcome.result->figures->sizes &&
        (plan.alignRows || plan.sizeMismatch == SizeMismatch::overlap ||
         plan.sizeMismatch == SizeMismatch::pad)) {
        outcome.result->figures->sizes =
            PairSizes{outcome.width, outcome.height, outcome.secondWidth, outcome.secondHeight,
                      fitOf(plan.sizeMismatch)};
    }
    outcome.status = PairStatus::compared;
    outcome.failed = failedGates(plan.gates, outcome.result->ratio,
                                 outcome.result->figures ? &*outcome.result->figures : nullptr);
}

}  // namespace

Verdict PairOutcome::verdict() const noexcept {
    switch (status) {
        case PairStatus::compared:
            return failed.empty() ? Verdict::passed : Verdict::failed;
        case PairStatus::sizeRefused:
            return Verdict::failed;
    }
    return Verdict::failed;
}

std::optional<std::string> pairRefusalByName(const std::vector<std::string>& files) {
    std::optional<std::string> refusal = refuseByName(files);
    // A file of a type we do not read: which types we do.
    if (refusal && refusal->starts_with(kInvalidFile)) {
        *refusal += " (supported types: " + extensionList(", ") + ")";
    }
    return refusal;
}

// The figures and the black difference come from the first file's size; its pixels are decoded
// only to be turned upright or highlighted. The checks and failures come in the whole run's
// order.
std::optional<PairOutcome> compareSameFiles(const std::string& first, const std::string& second,
                                            const std::string& outputPath, DifferenceFormat format,
                                            const ComparePlan& plan,
                                            std::optional<std::uint64_t> usable,
                                            const std::string& highlightPath) {
    if (plan.style != PictureStyle::abs || plan.alignRows || !sameFileBytes(first, second)) {
        return std::nullopt;
    }
    std::optional<SameFileImage> same =
        decodeSameFile(first, second, usable ? *usable : usableMemory());
    if (!same) {
        return std::nullopt;
    }
    if (same->error) {
        throwLoadFailure(first, same->error, true);
    }
    // The pixels only for what draws or turns them; known to decode, the file decodes now.
    const bool turns =
        plan.autoOrient && same->facts.orientation && turnsImage(*same->facts.orientation);
    const auto pixels = [&]() -> Image& {
        if (!same->image) {
            try {
                same->image = loadImage(first);
            } catch (...) {
                throwLoadFailure(first, std::current_exception(), true);
            }
        }
        return *same->image;
    };
    Extent size{same->width, same->height};
    if (turns) {
        upright(pixels(), same->facts);
        size = extentOf(*same->image);
    }
    PairOutcome outcome;
    outcome.firstFacts = same->facts;
    outcome.secondFacts = same->facts;
    outcome.width = outcome.secondWidth = size.width;
    outcome.height = outcome.secondHeight = size.height;

    std::optional<Image> mask = loadMask(plan);
    checkAgainstImages(plan, first, size, mask ? &*mask : nullptr);
    // One size: no refusal under --size-mismatch fail, and no frame without aligned rows.
    const ComparisonSettings settings = settingsFor(plan, format, size, mask);
    mask.reset();
    std::vector<std::string> inputs{first, second};
    if (!plan.mask.empty()) {
        inputs.push_back(plan.mask);
    }
    try {
        outcome.result = compareEqualImages(size.width, size.height, outputPath, settings, inputs);
    } catch (...) {
        throw Trouble(describeFailure(std::current_exception()), kindOf(std::current_exception()));
    }
    finishOutcome(outcome, plan);
    if (!highlightPath.empty() && !outcome.failed.empty()) {
        try {
            writeHighlight(std::move(pixels()), outcome, settings, plan, highlightPath, inputs);
        } catch (const PairLoadFailure& failure) {
            outcome.highlightFailure = failure.what();
        }
    }
    return outcome;
}

PairOutcome comparePair(const std::string& first, const std::string& second,
                        const std::string& outputPath, DifferenceFormat format,
                        const ComparePlan& plan, std::optional<std::uint64_t> usable,
                        const std::string& highlightPath) {
    // Most pairs of a suite are the same file twice: then one decode stands for both.
    if (std::optional<PairOutcome> same =
            compareSameFiles(first, second, outputPath, format, plan, usable, highlightPath)) {
        return std::move(*same);
    }
    DecodedPair pair = decodedOrThrow(first, second, usable);
    return compareDecoded(std::move(pair), first, second, {first, second}, outputPath, format, plan,
                          nullptr, highlightPath);
}

PairOutcome compareDecoded(DecodedPair pair, const std::string& firstName,
                           const std::string& secondName, const std::vector<std::string>& files,
                           const std::string& outputPath, DifferenceFormat format,
                           const ComparePlan& plan, Image* picture,
                           const std::string& highlightPath) {
    if (plan.autoOrient) {
        upright(pair.first, pair.firstFacts);
        upright(pair.second, pair.secondFacts);
    }
    PairOutcome outcome;
    outcome.firstFacts = pair.firstFacts;
    outcome.secondFacts = pair.secondFacts;
    outcome.width = pair.first.width;
    outcome.height = pair.first.height;
    outcome.secondWidth = pair.second.width;
    outcome.secondHeight = pair.second.height;

    std::optional<Image> mask = loadMask(plan);
    checkAgainstImages(plan, firstName, extentOf(pair.first), mask ? &*mask : nullptr);
    if (sizeRefused(plan, pair.first, pair.second)) {
        outcome.status = PairStatus::sizeRefused;
        outcome.failed.push_back(kGateOrder[0]);
        return outcome;
    }

    const ComparisonSettings settings = settingsFor(plan, format, extentOf(pair.first), mask);
    mask.reset();
    // The mask is an input too: the difference file may replace none of them.
    std::vector<std::string> inputs = files;
    if (!plan.mask.empty()) {
        inputs.push_back(plan.mask);
    }
    std::optional<FittedPair> fitted =
        fittedPair(plan, firstName, secondName, pair.first, pair.second);
    const bool framed = fitted.has_value();
    if (framed) {
        // The frame holds copies: the decoded pair is not needed any more.
        pair.first = Image{};
        pair.second = Image{};
    }
    try {
        outcome.result =
            fitted ? compareFitted(std::move(*fitted), outputPath, settings, inputs, picture)
                   : compareImages(pair.first, std::move(pair.second), outputPath, settings, inputs,
                                   nullptr, picture);
    } catch (...) {
        throw Trouble(describeFailure(std::current_exception()), kindOf(std::current_exception()));
    }
    finishOutcome(outcome, plan);
    // A pair compared on a frame has figures of the frame's size, not of the first image: its
    // page shows the difference file instead.
    if (!highlightPath.empty() && !outcome.failed.empty() && !framed) {
        writeHighlight(std::move(pair.first), outcome, settings, plan, highlightPath, inputs);
    }
    return outcome;
}

}  // namespace duoglance
