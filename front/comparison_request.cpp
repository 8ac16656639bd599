#include "front/comparison_request.hpp"

#include <exception>
#include <utility>

#include "engine/difference.hpp"
#include "front/path_split.hpp"
#include "images/error.hpp"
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

std::string loadFailureText(std::string_view path, std::string_view message) {
    return "failed to load " + fileName(path) + " - " + std::string(message);
}

std::string summaryText(std::string_view similarity, std::string_view first,
                        std::string_view second) {
    return std::string(similarity) + "% Similarity - " + fileName(first) + " " + fileName(second);
}

ComparisonResult compareImages(const Image& first, Image second, const std::string& outputPath,
                               const ComparisonSettings& settings) {
    ComparisonResult result;
    result.outputPath = outputPath;
    result.width = first.width;
    result.height = first.height;
    if (first.width != second.width || first.height != second.height) {
        second = resizeImage(second, first.width, first.height, settings.method);
        result.resized = true;
    }
    const Image difference = diffImage(first, second);
    if (settings.format == DifferenceFormat::png) {
        savePNG(difference, outputPath);
    } else {
        saveJPG(difference, outputPath, kJpegQuality);
    }
    result.ratio = diffRatio(first, second);
    result.similarity = similarityText(result.ratio);
    return result;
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
    for (std::size_t k = 0; k < 2; ++k) {
        try {
            (void)loadImage(paths[k]);
        } catch (...) {
            // The one place a failure becomes a status line instead of an error box.
            const ErrorReport report = reportOf(std::current_exception());
            showStatus(status_, {loadFailureText(paths[k], report.message)});
            return;
        }
    }
    compareFiles(paths);
}

void ComparisonRequest::compareFiles(const std::vector<std::string>& paths) {
    const std::string& firstPath = paths.at(0);
    const std::string& secondPath = paths.at(1);
    const std::string outputPath = outputPathFor(firstPath, secondPath);
    const Image first = loadImage(firstPath);
    Image second = loadImage(secondPath);
    const ComparisonResult result =
        compareImages(first, std::move(second), outputPath, ComparisonSettings{method_});
    showResult(window_, result.width, result.height, result.outputPath);
    showStatus(status_, {summaryText(result.similarity, firstPath, secondPath)});
}

}  // namespace duoglance
