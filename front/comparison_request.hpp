// The comparison request: from a list of dropped paths to a difference file and a status line.
//
// onDrop refuses, with one status line and nothing else changed, every list that is not two
// decodable files of one supported type; compareFiles then decodes both, brings the second to
// the first one's size when they differ, writes the difference JPEG beside the first file,
// shows it and reports the similarity. Errors of the run itself (a file that changed since the
// check, a JPEG that cannot be written) are not caught here: they leave onDrop for the toolkit's
// error box, and no status line is written for that run.
//
// The pieces the command line shares (the checks by name, the texts, compareImages) are free
// functions; nothing here knows a window toolkit.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/figures.hpp"
#include "engine/picture_style.hpp"
#include "engine/resize.hpp"
#include "front/path_split.hpp"
#include "front/result_view.hpp"
#include "front/status.hpp"
#include "images/image.hpp"

namespace duoglance {

inline constexpr std::string_view kSupportedExtensions = "|.png|.jpg|.jpeg|.bmp|.tga|";
inline constexpr std::string_view kNeedTwoFiles = "Please provide exactly two image files";
inline constexpr std::string_view kTypesDiffer = "Image types must be the same";
inline constexpr int kJpegQuality = 95;

// True when the path's extension, lower-cased, is one of kSupportedExtensions. The name alone
// decides; whether the content is an image is found out by decoding.
bool isSupportedFile(std::string_view path);

// The first refusal that the names alone give: not two paths, extensions that differ once
// lower-cased, an extension that is not supported ("Invalid file: " + the first file's name).
std::optional<std::string> refuseByName(const std::vector<std::string>& paths);

// "failed to load " + the file's name + " - " + the decoder's message. The name is path's last
// component as style splits it.
std::string loadFailureText(std::string_view path, std::string_view message,
                            PathStyle style = kNativePathStyle);

// The similarity text + "% Similarity - " + the two file names separated by a blank.
std::string summaryText(std::string_view similarity, std::string_view first,
                        std::string_view second);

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

// The run on two decoded images: the second resampled when the sizes differ, the figures when
// asked, the difference picture of settings.style written to outputPath (a mask as PNG keeps
// its transparency), the ratio. inputs are the files the images
// came from: an output path that is, or leads to, one of them is an IOError ("The difference
// file would replace an input file: " + outputPath) before anything is written. Throws what the
// resampling, the measures and the writer throw. keptSecond, when given, receives the second
// image as compared (resampled, ignored regions taken from the first) for a viewer, and the
// picture is then made in pixels of its own.
ComparisonResult compareImages(const Image& first, Image second, const std::string& outputPath,
                               const ComparisonSettings& settings,
                               const std::vector<std::string>& inputs, Image* keptSecond = nullptr);

// Two files decoded at the same time, the second on a thread of its own. Each slot holds the
// image or what its decoding threw; the caller decides which failure to report, first file
// first, so the outcome is the same as decoding one after the other. Their headers are read
// first: a pair that cannot fit the memory the process may use (memory_budget.hpp) is decoded
// one file after the other where that fits, and refused otherwise without decoding either, the
// slot of the file that does not fit holding STBIException "outofmem" and the other empty.
struct DecodedPair {
    Image first;
    Image second;
    std::exception_ptr firstError;
    std::exception_ptr secondError;

    // Throws the first file's error, else the second's.
    void rethrowFailure() const;
};
DecodedPair decodePair(const std::string& first, const std::string& second);
// The same within usable bytes, for a caller that compares many pairs and has asked usableMemory()
// once.
DecodedPair decodePair(const std::string& first, const std::string& second, std::uint64_t usable);

// What a drag-enter asks the drag source for.
enum class DropEffect {
    none = 0,
    copy = 1,
};

class ComparisonRequest {
public:
    // status and window must outlive the request.
    ComparisonRequest(ResizeMethod method, StatusBar& status, ResultWindow& window);

    // Asks for a copy, whatever is dragged; the effect holds for the whole drag.
    static void onDragEnter(DropEffect& effect) noexcept;

    // The dropped paths in the drop's order (empty for a drop without files).
    void onDrop(const std::vector<std::string>& paths);

    // The run, for a list that passed every check; uses its first two entries.
    void compareFiles(const std::vector<std::string>& paths);

    // Runs between the checks of a drop and its run, where another program could change the
    // files; tests use it to do just that.
    void setBetweenChecksAndRun(std::function<void()> hook) {
        betweenChecksAndRun_ = std::move(hook);
    }

private:
    ResizeMethod method_;
    StatusBar& status_;
    ResultWindow& window_;
    std::function<void()> betweenChecksAndRun_;
};

}  // namespace duoglance
