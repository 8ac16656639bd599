// The window's comparison request: from a list of dropped paths to a difference file and a
// status line.
//
// onDrop refuses, with one status line and nothing else changed, every list that is not two
// decodable files of one supported type, but for one file: a single file of a supported type
// waits, named in the help area and the status line, for a second single file to complete the
// pair. It waits until a comparison runs, a list of any other length is dropped, or its pair
// fails on the waiting file itself; a second file that the pair refuses leaves it waiting.
// The pair is decoded once: the images that passed the checks are the run's, which brings the
// second to the first one's size when they differ, writes the difference JPEG beside the first
// file, shows it and reports the similarity; the window keeps a shown result's images until the
// next result replaces them (result_view.hpp). A file whose stamp (file_record.hpp) differs
// between the checks and the run is decoded again for the run, which then compares what is
// there. Errors of the run itself (a file that changed since the check and no longer decodes, a
// JPEG that cannot be written) are not caught here: they leave onDrop for the toolkit's error
// box, and no status line is written for that run. The request holds references to the status
// bar and the result window it reports to; nothing here knows a window toolkit.
//
// The pieces the command line shares live in headers of their own: the input formats
// (input_formats.hpp), the checks by name (name_checks.hpp), the texts (run_texts.hpp), the
// settings and the result (comparison_settings.hpp), the run (compare_images.hpp) and the
// decoding of the pair (decode_pair.hpp).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/resize.hpp"
#include "front/decode_pair.hpp"
#include "front/result_view.hpp"
#include "front/status.hpp"

namespace duoglance {

// The status line while one file waits for its second, followed by that file's name.
inline constexpr const char* kWaitingForSecond = "Drop the image to compare with";

// What a drag-enter asks the drag source for.
enum class DropEffect {
    none = 0,
    copy = 1,
};

class ComparisonRequest {
public:
    // status and window must outlive the request.
    ComparisonRequest(ResizeMethod method, StatusLineDisplay& status, ResultWindow& window);

    // Asks for a copy, whatever is dragged; the effect holds for the whole drag.
    static void onDragEnter(DropEffect& effect) noexcept;

    // The dropped paths in the drop's order (empty for a drop without files).
    void onDrop(const std::vector<std::string>& paths);

    // The file that waits for the second of its pair, if one does.
    const std::optional<std::string>& waitingFirst() const { return waitingFirst_; }

    // The run, for a list that passed every check; uses its first two entries and decodes them.
    void compareFiles(const std::vector<std::string>& paths);

    // Runs between the checks of a drop and its run, where another program could change the
    // files; tests use it to do just that.
    void setBetweenChecksAndRun(std::function<void()> hook) {
        betweenChecksAndRun_ = std::move(hook);
    }

    // What decodes a pair: decodePair, unless a test counts the decodes of a drop through it.
    using PairDecoder = std::function<DecodedPair(const std::string&, const std::string&)>;
    void setPairDecoder(PairDecoder decoder) { decoder_ = std::move(decoder); }

private:
    struct CheckedPair;

    void keepWaiting(const std::string& path);
    void endWaiting();
    DecodedPair decodeBesideHeld(const std::string& first, const std::string& second);
    // A status line for the first file of the pair that failed to decode; false for none.
    bool showLoadFailure(const std::vector<std::string>& paths, const DecodedPair& pair);
    // compareFiles over the checks' images where the files are still those (checked may be null).
    void run(const std::vector<std::string>& paths, CheckedPair* checked);

    ResizeMethod method_;
    StatusLineDisplay& status_;
    ResultWindow& window_;
    std::function<void()> betweenChecksAndRun_;
    PairDecoder decoder_;
    std::optional<std::string> waitingFirst_;
};

}  // namespace duoglance
