#include "front/comparison_request.hpp"

#include <exception>
#include <memory>
#include <thread>
#include <utility>

#include "engine/difference.hpp"
#include "engine/ignore_mask.hpp"
#include "front/memory_budget.hpp"
#include "front/path_split.hpp"
#include "images/error.hpp"
#include "images/helper_threads.hpp"
#include "images/image_file.hpp"

namespace duoglance {

bool isSupportedFile(std::string_view path) {
    std::string probe = "|";
    probe += lowerAscii(splitPath(path).ext);
    probe += '|';
    return kSupportedExtensions.find(probe) != std::string_view::npos;
}

std::optional<std::string> refuseByName(const std::vector<std::string>& paths) {
    if (paths.size() != 2) {
        return std::string(kNeedTwoFiles);
    }
    if (lowerAscii(splitPath(paths[0]).ext) != lowerAscii(splitPath(paths[1]).ext)) {
        return std::string(kTypesDiffer);
    }
    // Equal extensions pass or fail together, so this always names the first file.
    for (const std::string& path : paths) {
        if (!isSupportedFile(path)) {
            return "Invalid file: " + fileName(path);
        }
    }
    return std::nullopt;
}

std::string loadFailureText(std::string_view path, std::string_view message, PathStyle style) {
    return "failed to load " + fileName(path, style) + " - " + std::string(message);
}

std::string summaryText(std::string_view similarity, std::string_view first,
                        std::string_view second) {
    return std::string(similarity) + "% Similarity - " + fileName(first) + " " + fileName(second);
}

ComparisonResult compareImages(const Image& first, Image second, const std::string& outputPath,
                               const ComparisonSettings& settings,
                               const std::vector<std::string>& inputs, Image* keptSecond) {
    refuseReplacingInput(outputPath, inputs);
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
    // The figures and the ratio first: the difference is then made in the second image's own
    // pixels, and the run holds two images instead of three. The numbers are the same either way.
    std::optional<DifferenceFigures> figures;
    if (measuring) {
        if (measuring->ignore) {
            second = takeIgnoredFromFirst(first, std::move(second), *measuring->ignore);
        }
        figures = measureDifference(first, second, *measuring);
        // The figures' pass adds up the same differences diffRatio would: one pass less.
        result.ratio = ratioOfSum(figures->differenceSum, figures->pixels);
    } else {
        result.ratio = diffRatio(first, second);
    }
    result.similarity = similarityText(result.ratio);
    const bool png = settings.format == DifferenceFormat::png;
    // The sum counts every byte's difference: at 0 the images are equal, their difference all
    // black, and the encoder needs no picture for it (most pairs of a folder of screenshots).
    if (figures && figures->differenceSum == 0 && settings.style == PictureStyle::abs && !png) {
        if (keptSecond != nullptr) {
            *keptSecond = std::move(second);
        } else {
            second = Image{};
        }
        if (settings.measures) {
            result.figures = std::move(figures);
        }
        saveBlackJPG(first.width, first.height, outputPath, kJpegQuality, inputs);
        return result;
    }
    Image picture;
    if (settings.style == PictureStyle::abs && keptSecond != nullptr) {
        picture = diffImage(first, second);
        *keptSecond = std::move(second);
    } else if (settings.style == PictureStyle::abs) {
        picture = diffImage(first, std::move(second));
    } else {
        // Not needed here any more: the picture takes its place.
        if (keptSecond != nullptr) {
            *keptSecond = std::move(second);
        } else {
            second = Image{};
        }
        const std::vector<PixelClass> classes =
            classifyPixels(*figures, *measuring, first.width, first.height);
        picture = settings.style == PictureStyle::highlight
                      ? highlightPicture(first, classes, settings.styleOptions)
                      : maskPicture(first.width, first.height, classes, settings.styleOptions, png);
    }
    if (settings.measures) {
        result.figures = std::move(figures);
    }
    if (png && settings.style == PictureStyle::mask) {
        savePNGWithAlpha(picture, outputPath, inputs);
    } else if (png) {
        savePNG(picture, outputPath, inputs);
    } else {
        saveJPG(picture, outputPath, kJpegQuality, inputs);
    }
    return result;
}

void DecodedPair::rethrowFailure() const {
    if (firstError) {
        std::rethrow_exception(firstError);
    }
    if (secondError) {
        std::rethrow_exception(secondError);
    }
}

DecodedPair decodePair(const std::string& first, const std::string& second) {
    return decodePair(first, second, usableMemory());
}

DecodedPair decodePair(const std::string& first, const std::string& second, std::uint64_t usable) {
    DecodedPair pair;
    auto decodeInto = [](const std::string& path, Image& image, std::exception_ptr& error) {
        try {
            image = loadImage(path);
        } catch (...) {
            error = std::current_exception();
        }
    };
    // Refused before either is decoded: decoding the one that fits could take long, and what is
    // reported is the refusal.
    const auto outOfMemory = [] {
        return std::make_exception_ptr(STBIException(kOutOfMemoryMessage));
    };
    const std::optional<ImageHeader> firstHeader = readImageHeader(first);
    switch (planPairDecoding(firstHeader, readImageHeader(second), usable)) {
        case PairDecoding::refuseFirst:
            pair.firstError = outOfMemory();
            return pair;
        case PairDecoding::refuseSecond:
            // A first file without a header fails to decode at once, and its failure comes first.
            if (!firstHeader) {
                decodeInto(first, pair.first, pair.firstError);
            }
            pair.secondError = outOfMemory();
            return pair;
        case PairDecoding::oneAfterOther:
            decodeInto(first, pair.first, pair.firstError);
            decodeInto(second, pair.second, pair.secondError);
            return pair;
        case PairDecoding::together:
            if (!helperThreadsAllowed()) {
                decodeInto(first, pair.first, pair.firstError);
                decodeInto(second, pair.second, pair.secondError);
                return pair;
            }
            break;
    }
    // The decoder keeps its failure text per thread, so both may run at once. The caller's
    // thread waits for the pair: to a window the whole step stays one synchronous call.
    std::thread helper;
    try {
        helper = std::thread(decodeInto, std::cref(second), std::ref(pair.second),
                             std::ref(pair.secondError));
    } catch (...) {
        decodeInto(second, pair.second, pair.secondError);  // no thread to be had: one by one
    }
    decodeInto(first, pair.first, pair.firstError);
    if (helper.joinable()) {
        helper.join();
    }
    return pair;
}

ComparisonRequest::ComparisonRequest(ResizeMethod method, StatusBar& status, ResultWindow& window)
    : method_(method), status_(status), window_(window) {}

void ComparisonRequest::onDragEnter(DropEffect& effect) noexcept {
    effect = DropEffect::copy;
}

void ComparisonRequest::onDrop(const std::vector<std::string>& paths) {
    if (const auto refusal = refuseByName(paths)) {
        showStatus(status_, {*refusal});
        return;
    }
    // The images of the last run go before this pair is decoded, which may need their memory.
    window_.releaseRunImages();
    {
        // The checked images go before the run decodes the files again: two images, not four.
        const DecodedPair pair = decodePair(paths[0], paths[1]);
        for (const auto& [path, error] :
             {std::pair{&paths[0], pair.firstError}, std::pair{&paths[1], pair.secondError}}) {
            if (error) {
                // The one place a failure becomes a status line instead of an error box.
                showStatus(status_, {loadFailureText(*path, reportOf(error).message)});
                return;
            }
        }
    }
    if (betweenChecksAndRun_) {
        betweenChecksAndRun_();
    }
    compareFiles(paths);
}

void ComparisonRequest::compareFiles(const std::vector<std::string>& paths) {
    const std::string& firstPath = paths.at(0);
    const std::string& secondPath = paths.at(1);
    const std::string outputPath = outputPathFor(firstPath, secondPath);
    const std::vector<std::string> inputs{firstPath, secondPath};
    // Refused before the decoding too, which may take long; the writer checks again.
    refuseReplacingInput(outputPath, inputs);
    DecodedPair pair = decodePair(firstPath, secondPath);
    pair.rethrowFailure();
    // A shown result keeps both images for the window, the second as compared, and its figures.
    // They come from the same pass as the ratio, which they give to the bit: the summary and
    // the file are what they are without them.
    const bool shown = isShownSize(pair.first.width, pair.first.height);
    std::optional<MeasureOptions> measures;
    if (shown) {
        measures = MeasureOptions{};
    }
    Image kept;
    const ComparisonResult result =
        compareImages(pair.first, std::move(pair.second), outputPath,
                      ComparisonSettings{method_, DifferenceFormat::jpeg, measures}, inputs,
                      shown ? &kept : nullptr);
    showResult(window_, result.width, result.height, result.outputPath);
    if (shown) {
        window_.keepRunImages(RunImages{std::make_shared<const Image>(std::move(pair.first)),
                                        std::make_shared<const Image>(std::move(kept)),
                                        result.resized, *result.figures, firstPath, secondPath});
    }
    showStatus(status_, {summaryText(result.similarity, firstPath, secondPath)});
}

}  // namespace duoglance
