#include "cli/compare_pair.hpp"

#include <exception>
#include <memory>
#include <utility>

#include "cli/trouble.hpp"
#include "engine/orientation.hpp"
#include "engine/ssim.hpp"
#include "front/compare_images.hpp"
#include "front/decode_pair.hpp"
#include "front/input_formats.hpp"
#include "front/name_checks.hpp"
#include "front/path_split.hpp"
#include "front/run_texts.hpp"
#include "images/error.hpp"
#include "images/image_file.hpp"

namespace duoglance {

namespace {

std::string sizeText(std::int32_t width, std::int32_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// Throws UsageError for the first check that the decoded images refuse.
void checkAgainstImages(const ComparePlan& plan, const std::string& firstPath, const Image& first,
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
}

// The pair decoded; throws Trouble naming the first file that did not decode.
DecodedPair decodedOrThrow(const std::string& first, const std::string& second,
                           std::optional<std::uint64_t> usable) {
    DecodedPair pair = usable ? decodePair(first, second, *usable) : decodePair(first, second);
    for (const auto& [path, error] :
         {std::pair{&first, pair.firstError}, std::pair{&second, pair.secondError}}) {
        if (error) {
            throw Trouble(loadFailureText(*path, reportOf(error).message), kindOf(error));
        }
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

ComparisonSettings settingsFor(const ComparePlan& plan, DifferenceFormat format, const Image& first,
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

PairOutcome comparePair(const std::string& first, const std::string& second,
                        const std::string& outputPath, DifferenceFormat format,
                        const ComparePlan& plan, std::optional<std::uint64_t> usable) {
    DecodedPair pair = decodedOrThrow(first, second, usable);
    return compareDecoded(std::move(pair), first, {first, second}, outputPath, format, plan);
}

PairOutcome compareDecoded(DecodedPair pair, const std::string& firstName,
                           const std::vector<std::string>& files, const std::string& outputPath,
                           DifferenceFormat format, const ComparePlan& plan, Image* picture) {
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
    checkAgainstImages(plan, firstName, pair.first, mask ? &*mask : nullptr);
    const bool sameSize =
        pair.first.width == pair.second.width && pair.first.height == pair.second.height;
    if (!sameSize && plan.sizeMismatch == SizeMismatch::fail) {
        outcome.status = PairStatus::sizeRefused;
        outcome.failed.push_back(kGateOrder[0]);
        return outcome;
    }

    const ComparisonSettings settings = settingsFor(plan, format, pair.first, mask);
    mask.reset();
    // The mask is an input too: the difference file may replace none of them.
    std::vector<std::string> inputs = files;
    if (!plan.mask.empty()) {
        inputs.push_back(plan.mask);
    }
    try {
        outcome.result = compareImages(pair.first, std::move(pair.second), outputPath, settings,
                                       inputs, nullptr, picture);
    } catch (...) {
        throw Trouble(describeFailure(std::current_exception()), kindOf(std::current_exception()));
    }
    outcome.status = PairStatus::compared;
    outcome.failed = failedGates(plan.gates, outcome.result->ratio,
                                 outcome.result->figures ? &*outcome.result->figures : nullptr);
    return outcome;
}

}  // namespace duoglance
