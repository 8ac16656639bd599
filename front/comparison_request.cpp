#include "front/comparison_request.hpp"

#include <memory>
#include <utility>

#include "front/compare_images.hpp"
#include "front/memory_budget.hpp"
#include "front/name_checks.hpp"
#include "front/path_split.hpp"
#include "front/run_texts.hpp"
#include "images/error.hpp"
#include "images/file_record.hpp"
#include "images/image_file.hpp"

namespace duoglance {

// The images a drop's checks decoded, and the files' stamps from before that decode: a file
// written while it decoded differs from its stamp afterwards.
struct ComparisonRequest::CheckedPair {
    std::optional<FileStamp> firstStamp;
    std::optional<FileStamp> secondStamp;
    DecodedPair images;

    // True when both names still lead to the files as they were stamped.
    bool stillTheFiles(const std::string& first, const std::string& second) const {
        return firstStamp && secondStamp && firstStamp == stampOf(first) &&
               secondStamp == stampOf(second);
    }
};

namespace {

bool isOutOfMemory(const std::exception_ptr& error) {
    return error && reportOf(error).message == kOutOfMemoryMessage;
}

}  // namespace

ComparisonRequest::ComparisonRequest(ResizeMethod method, StatusLineDisplay& status,
                                     ResultWindow& window)
    : method_(method),
      status_(status),
      window_(window),
      decoder_([](const std::string& first, const std::string& second) {
          return decodePair(first, second);
      }) {}

void ComparisonRequest::onDragEnter(DropEffect& effect) noexcept {
    effect = DropEffect::copy;
}

void ComparisonRequest::onDrop(const std::vector<std::string>& dropped) {
    if (dropped.size() == 1 && !waitingFirst_) {
        keepWaiting(dropped[0]);
        return;
    }
    std::vector<std::string> paths = dropped;
    if (dropped.size() == 1) {
        paths.insert(paths.begin(), *waitingFirst_);
    } else {
        endWaiting();
    }
    if (const auto refusal = refuseByName(paths)) {
        showStatus(status_, {*refusal});
        return;
    }
    CheckedPair checked{stampOf(paths[0]), stampOf(paths[1]), {}};
    checked.images = decodeBesideHeld(paths[0], paths[1]);
    if (showLoadFailure(paths, checked.images)) {
        return;
    }
    if (betweenChecksAndRun_) {
        betweenChecksAndRun_();
    }
    endWaiting();
    run(paths, &checked);
}

// The pair decoded beside the images the window holds, whose memory the check counts as used;
// when it does not fit there, the window lets go of them and the pair is decoded again.
DecodedPair ComparisonRequest::decodeBesideHeld(const std::string& first,
                                                const std::string& second) {
    DecodedPair pair = decoder_(first, second);
    if (window_.holdsRunImages() &&
        (isOutOfMemory(pair.firstError) || isOutOfMemory(pair.secondError))) {
        pair = DecodedPair();
        window_.releaseRunImages();
        pair = decoder_(first, second);
    }
    return pair;
}

bool ComparisonRequest::showLoadFailure(const std::vector<std::string>& paths,
                                        const DecodedPair& pair) {
    for (const auto& [path, error] :
         {std::pair{&paths[0], pair.firstError}, std::pair{&paths[1], pair.secondError}}) {
        if (error) {
            // A waiting file that does not decode cannot complete any pair.
            if (path == &paths[0]) {
                endWaiting();
            }
            // The one place a failure becomes a status line instead of an error box.
            showStatus(status_, {loadFailureText(*path, reportOf(error).message)});
            return true;
        }
    }
    return false;
}

void ComparisonRequest::keepWaiting(const std::string& path) {
    if (const auto refusal = refuseFirstByName(path)) {
        showStatus(status_, {*refusal});
        return;
    }
    waitingFirst_ = path;
    const std::string name = fileName(path);
    window_.showWaitingFirst(name);
    showStatus(status_, {kWaitingForSecond, name});
}

void ComparisonRequest::endWaiting() {
    if (waitingFirst_) {
        waitingFirst_.reset();
        window_.showWaitingFirst(std::nullopt);
    }
}

void ComparisonRequest::compareFiles(const std::vector<std::string>& paths) {
    run(paths, nullptr);
}

void ComparisonRequest::run(const std::vector<std::string>& paths, CheckedPair* checked) {
    const std::string& firstPath = paths.at(0);
    const std::string& secondPath = paths.at(1);
    const std::string outputPath = outputPathFor(firstPath, secondPath);
    const std::vector<std::string> inputs{firstPath, secondPath};
    // Refused before the decoding too, which may take long; the writer checks again.
    refuseReplacingInput(outputPath, inputs);
    DecodedPair pair;
    if (checked != nullptr && checked->stillTheFiles(firstPath, secondPath)) {
        pair = std::move(checked->images);
    } else {
        // What the checks decoded goes before the files are decoded again: two images, not four.
        if (checked != nullptr) {
            checked->images = DecodedPair();
        }
        pair = decodeBesideHeld(firstPath, secondPath);
    }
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
    // The summary goes first: a status line clears the figures of the one before it.
    showStatus(status_, {summaryText(result.similarity, firstPath, secondPath)});
    if (shown) {
        window_.keepRunImages(RunImages{std::make_shared<const Image>(std::move(pair.first)),
                                        std::make_shared<const Image>(std::move(kept)),
                                        result.resized, *result.figures, firstPath, secondPath});
    } else {
        window_.releaseRunImages();
    }
}

}  // namespace duoglance
