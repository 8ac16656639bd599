#include "cli/compare_pair.hpp"

#include <exception>
#include <memory>
#include <utility>

#include "engine/ssim.hpp"
#include "front/path_split.hpp"
#include "images/error.hpp"
#include "images/image_file.hpp"

namespace duoglance {

namespace {

std::string sizeText(std::int32_t width, std::int32_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// The first check that the decoded images refuse, as a usage error's text; empty when none.
std::string checkAgainstImages(const ComparePlan& plan, const std::string& firstPath,
                               const Image& first, const Image* mask) {
    if (mask != nullptr && (mask->width != first.width || mask->height != first.height)) {
        return "--mask: " + fileName(plan.mask) + " is " + sizeText(mask->width, mask->height) +
               ", " + fileName(firstPath) + " is " + sizeText(first.width, first.height);
    }
    for (std::size_t k = 0; k < plan.boxes.size(); ++k) {
        if (!overlapsImage(plan.boxes[k], first.width, first.height)) {
            return "--ignore " + plan.boxTexts[k] + ": the box lies outside the " +
                   sizeText(first.width, first.height) + " image " + fileName(firstPath);
        }
    }
    if (plan.gates.limits[gateIndex("ssim")] &&
        (first.width < kSsimWindow || first.height < kSsimWindow)) {
        return std::string(figureNamed("ssim").gate->option) + ": SSIM needs images of at least " +
               sizeText(kSsimWindow, kSsimWindow) + " pixels; " + fileName(firstPath) + " is " +
               sizeText(first.width, first.height);
    }
    return {};
}

}  // namespace

int PairOutcome::exitStatus() const noexcept {
    switch (status) {
        case PairStatus::compared:
            return failed.empty() ? 0 : 1;
        case PairStatus::sizeRefused:
            return 1;
        case PairStatus::usageError:
        case PairStatus::trouble:
            return 2;
    }
    return 2;
}

PairOutcome comparePair(const std::string& first, const std::string& second,
                        const std::string& outputPath, DifferenceFormat format,
                        const ComparePlan& plan, std::optional<std::uint64_t> usable) {
    PairOutcome outcome;
    DecodedPair pair = usable ? decodePair(first, second, *usable) : decodePair(first, second);
    for (const auto& [path, error] :
         {std::pair{&first, pair.firstError}, std::pair{&second, pair.secondError}}) {
        if (error) {
            outcome.error = loadFailureText(*path, reportOf(error).message);
            return outcome;
        }
    }
    outcome.width = pair.first.width;
    outcome.height = pair.first.height;
    outcome.secondWidth = pair.second.width;
    outcome.secondHeight = pair.second.height;

    std::optional<Image> mask;
    if (!plan.mask.empty()) {
        try {
            mask = loadImage(plan.mask);
        } catch (...) {
            outcome.status = PairStatus::usageError;
            outcome.error =
                "--mask: " + loadFailureText(plan.mask, reportOf(std::current_exception()).message);
            return outcome;
        }
    }
    if (std::string refusal = checkAgainstImages(plan, first, pair.first, mask ? &*mask : nullptr);
        !refusal.empty()) {
        outcome.status = PairStatus::usageError;
        outcome.error = std::move(refusal);
        return outcome;
    }
    const bool sameSize =
        pair.first.width == pair.second.width && pair.first.height == pair.second.height;
    if (!sameSize && plan.sizeMismatch == SizeMismatch::fail) {
        outcome.status = PairStatus::sizeRefused;
        outcome.failed.push_back(kGateOrder[0]);
        return outcome;
    }

    ComparisonSettings settings{plan.method, format, std::nullopt};
    settings.style = plan.style;
    settings.styleOptions = plan.styleOptions;
    if (plan.figures) {
        MeasureOptions measures = plan.measures;
        if (!plan.boxes.empty() || mask) {
            measures.ignore = std::make_shared<const IgnoreMask>(makeIgnoreMask(
                pair.first.width, pair.first.height, plan.boxes, mask ? &*mask : nullptr));
        }
        settings.measures = std::move(measures);
    } else {
        // --threshold alone reports nothing, yet it decides what a highlight or a mask shows.
        settings.styleMeasures = plan.measures;
    }
    mask.reset();
    // The mask is an input too: the difference file may replace none of them.
    std::vector<std::string> inputs{first, second};
    if (!plan.mask.empty()) {
        inputs.push_back(plan.mask);
    }
    try {
        outcome.result =
            compareImages(pair.first, std::move(pair.second), outputPath, settings, inputs);
    } catch (...) {
        outcome.error = describeError(std::current_exception());
        return outcome;
    }
    outcome.status = PairStatus::compared;
    outcome.failed = failedGates(plan.gates, outcome.result->ratio,
                                 outcome.result->figures ? &*outcome.result->figures : nullptr);
    return outcome;
}

}  // namespace duoglance
