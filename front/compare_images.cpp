#include "front/compare_images.hpp"

#include <exception>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/canvas.hpp"
#include "engine/difference.hpp"
#include "engine/ignore_mask.hpp"
#include "images/image_file.hpp"

namespace duoglance {

namespace {

// What a fitted pair adds to the comparison of its frame; none for a pair compared as it is.
struct FrameFacts {
    const std::vector<PixelRun>* forced = nullptr;  // counted as changed
    const PairSizes* sizes = nullptr;
    const RowAlignment* rows = nullptr;
};

// The figures of the pair with the frame's forced pixels counted as changed and its facts.
DifferenceFigures measureFrame(const Image& first, const Image& second,
                               const MeasureOptions& measuring, const FrameFacts& frame) {
    DifferenceFigures figures = measureDifference(first, second, measuring);
    if (frame.forced != nullptr) {
        countAsChanged(figures, *frame.forced, measuring.ignore.get(), first.width,
                       measuring.maxRegions);
    }
    if (frame.sizes != nullptr) {
        figures.sizes = *frame.sizes;
    }
    if (frame.rows != nullptr) {
        figures.rows = *frame.rows;
    }
    return figures;
}

// The picture of a style other than abs, drawn from the pixels' classes. second is not needed
// any more: the picture takes its place.
Image styledPicture(const Image& first, Image second, const DifferenceFigures& figures,
                    const MeasureOptions& measuring, const ComparisonSettings& settings,
                    Image* keptSecond) {
    if (keptSecond != nullptr) {
        *keptSecond = std::move(second);
    } else {
        second = Image{};
    }
    const bool png = settings.format == DifferenceFormat::png;
    const std::vector<PixelClass> classes =
        classifyPixels(figures, measuring, first.width, first.height);
    return settings.style == PictureStyle::highlight
               ? highlightPicture(first, classes, settings.styleOptions)
               : maskPicture(first.width, first.height, classes, settings.styleOptions, png);
}

// The picture written to outputPath as settings ask; an empty path writes nothing.
void savePicture(const Image& picture, const std::string& outputPath,
                 const ComparisonSettings& settings, const std::vector<std::string>& inputs) {
    if (outputPath.empty()) {
        return;
    }
    const bool png = settings.format == DifferenceFormat::png;
    if (png && settings.style == PictureStyle::mask) {
        savePNGWithAlpha(picture, outputPath, inputs);
    } else if (png) {
        savePNG(picture, outputPath, inputs);
    } else {
        saveJPG(picture, outputPath, kJpegQuality, inputs);
    }
}

// The ratio, and the figures when measuring is set, of the pair as compareFrame gives them.
void measurePair(const Image& first, const Image& second,
                 const std::optional<MeasureOptions>& measuring, const FrameFacts& frame,
                 ComparisonResult& result, std::optional<DifferenceFigures>& figures) {
    if (measuring) {
        figures = measureFrame(first, second, *measuring, frame);
        // The figures' pass adds up the same differences diffRatio would: one pass less.
        result.ratio = ratioOfSum(figures->differenceSum, figures->pixels);
    } else {
        result.ratio = diffRatio(first, second);
    }
    result.similarity = similarityText(result.ratio);
}

// An abs JPEG and nothing else asked of the pixels, whose blocks mostly vary: the difference
// file's bytes are encoded from both images on helper threads while this one measures, and the
// difference is never made. Should the thread not be had, the figures come first, and equal
// images get saveBlackJPG's black, the bytes the encoder would give them.
void measureAndEncode(const Image& first, const Image& second, const std::string& outputPath,
                      const std::optional<MeasureOptions>& measuring, const FrameFacts& frame,
                      const std::vector<std::string>& inputs, ComparisonResult& result,
                      std::optional<DifferenceFigures>& figures) {
    std::vector<std::uint8_t> bytes;
    std::exception_ptr failure;
    const auto encode = [&]() noexcept {
        try {
            bytes = encodeDifferenceJPG(first, second, outputPath, kJpegQuality);
        } catch (...) {
            failure = std::current_exception();
        }
    };
    std::thread encoder;
    try {
        encoder = std::thread(encode);
    } catch (const std::system_error&) {
        // no thread to be had: one after the other
    }
    try {
        measurePair(first, second, measuring, frame, result, figures);
    } catch (...) {
        if (encoder.joinable()) {
            encoder.join();
        }
        throw;
    }
    if (encoder.joinable()) {
        encoder.join();
    } else if (figures && figures->differenceSum == 0) {
        saveBlackJPG(first.width, first.height, outputPath, kJpegQuality, inputs);
        return;
    } else {
        encode();
    }
    // The failure saveJPG would have thrown, at the point it would have thrown it.
    if (failure) {
        std::rethrow_exception(failure);
    }
    saveEncodedJPG(bytes, outputPath, inputs);
}

ComparisonResult compareFrame(const Image& first, Image second, const std::string& outputPath,
                              const ComparisonSettings& settings,
                              const std::vector<std::string>& inputs, Image* keptSecond,
                              Image* picture, const FrameFacts& frame) {
    ComparisonResult result;
    result.outputPath = outputPath;
    result.width = first.width;
    result.height = first.height;
    if (first.width != second.width || first.height != second.height) {
        second = resizeImage(second, first.width, first.height, settings.method);
        result.resized = true;
    }
    // The pictures of the other styles are drawn from the pixels' classes: they need the
    // figures even when nobody asked to see them.
    std::optional<MeasureOptions> measuring = settings.measures;
    if (!measuring && settings.style != PictureStyle::abs) {
        measuring = settings.styleMeasures.value_or(MeasureOptions{});
    }
    if (measuring && measuring->ignore) {
        second = takeIgnoredFromFirst(first, std::move(second), *measuring->ignore);
    }
    const bool png = settings.format == DifferenceFormat::png;
    std::optional<DifferenceFigures> figures;
    // A mostly black difference costs its encoder little more than reading it: made in the
    // second image's pixels, as below, it takes less time and memory than beside the figures.
    if (settings.style == PictureStyle::abs && !png && !outputPath.empty() &&
        keptSecond == nullptr && picture == nullptr && differenceJPGWantsThreads(first, second)) {
        measureAndEncode(first, second, outputPath, measuring, frame, inputs, result, figures);
        if (settings.measures) {
            result.figures = std::move(figures);
        }
        return result;
    }
    // The figures and the ratio first: the difference is then made in the second image's own
    // pixels, and the run holds two images instead of three. The numbers are the same either way.
    measurePair(first, second, measuring, frame, result, figures);
    // The sum counts every byte's difference: at 0 the images are equal, their difference all
    // black, and the encoder needs no picture for it (most pairs of a folder of screenshots).
    if (figures && figures->differenceSum == 0 && settings.style == PictureStyle::abs && !png) {
        if (picture != nullptr) {
            *picture = diffImage(first, second);
        }
        if (keptSecond != nullptr) {
            *keptSecond = std::move(second);
        } else {
            second = Image{};
        }
        if (settings.measures) {
            result.figures = std::move(figures);
        }
        if (!outputPath.empty()) {
            saveBlackJPG(first.width, first.height, outputPath, kJpegQuality, inputs);
        }
        return result;
    }
    Image drawn;
    if (settings.style == PictureStyle::abs && keptSecond != nullptr) {
        drawn = diffImage(first, second);
        *keptSecond = std::move(second);
    } else if (settings.style == PictureStyle::abs) {
        drawn = diffImage(first, std::move(second));
    } else {
        drawn = styledPicture(first, std::move(second), *figures, *measuring, settings, keptSecond);
    }
    if (settings.measures) {
        result.figures = std::move(figures);
    }
    savePicture(drawn, outputPath, settings, inputs);
    if (picture != nullptr) {
        *picture = std::move(drawn);
    }
    return result;
}

// The options with their map of ignored pixels carried over to the frame.
std::optional<MeasureOptions> onFrame(const std::optional<MeasureOptions>& options,
                                      const FittedPair& pair) {
    if (!options || !options->ignore) {
        return options;
    }
    MeasureOptions placed = *options;
    placed.ignore = std::make_shared<const IgnoreMask>(placeMask(
        *options->ignore, pair.first.width, pair.first.height, pair.rows ? &*pair.rows : nullptr));
    return placed;
}

}  // namespace

ComparisonResult compareImages(const Image& first, Image second, const std::string& outputPath,
                               const ComparisonSettings& settings,
                               const std::vector<std::string>& inputs, Image* keptSecond,
                               Image* picture) {
    if (!outputPath.empty()) {
        refuseReplacingInput(outputPath, inputs);
    }
    return compareFrame(first, std::move(second), outputPath, settings, inputs, keptSecond, picture,
                        {});
}

ComparisonResult compareEqualImages(std::int32_t width, std::int32_t height,
                                    const std::string& outputPath,
                                    const ComparisonSettings& settings,
                                    const std::vector<std::string>& inputs) {
    if (!outputPath.empty()) {
        refuseReplacingInput(outputPath, inputs);
    }
    ComparisonResult result;
    result.outputPath = outputPath;
    result.width = width;
    result.height = height;
    // diffRatio and the figures' sum both give ratioOfSum of their sum, here 0.
    result.ratio =
        ratioOfSum(0, static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height));
    result.similarity = similarityText(result.ratio);
    if (settings.measures) {
        result.figures = equalImageFigures(width, height, *settings.measures);
    }
    if (outputPath.empty()) {
        return result;
    }
    // Both encoders read the colour channels alone, which are 0 in the difference of equal
    // images whatever its alpha.
    if (settings.format == DifferenceFormat::png) {
        savePNG(initImage(width, height), outputPath, inputs);
    } else {
        saveBlackJPG(width, height, outputPath, kJpegQuality, inputs);
    }
    return result;
}

ComparisonResult compareFitted(FittedPair pair, const std::string& outputPath,
                               const ComparisonSettings& settings,
                               const std::vector<std::string>& inputs, Image* picture) {
    if (!outputPath.empty()) {
        refuseReplacingInput(outputPath, inputs);
    }
    ComparisonSettings framed = settings;
    framed.measures = onFrame(settings.measures, pair);
    framed.styleMeasures = onFrame(settings.styleMeasures, pair);
    const FrameFacts frame{&pair.forced, &pair.sizes, pair.rows ? &*pair.rows : nullptr};
    const Image first = std::move(pair.first);
    return compareFrame(first, std::move(pair.second), outputPath, framed, inputs, nullptr, picture,
                        frame);
}

}  // namespace duoglance
