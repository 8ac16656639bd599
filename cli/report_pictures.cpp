/*
 * Builds the picture paths of a report folder by joining strings, without touching a file; the
 * shown path starts from the copy's path, so the two differ by a suffix at most.
 */
#include "cli/report_pictures.hpp"

#include "front/input_formats.hpp"

namespace duoglance {

std::string inputCopyPath(PictureSide side, std::string_view pairPath) {
    std::string path = side == PictureSide::baseline ? "baseline/" : "current/";
    path += pairPath;
    return path;
}

std::string inputShownPath(PictureSide side, std::string_view pairPath) {
    std::string path = inputCopyPath(side, pairPath);
    const InputFormat* format = findInputFormat(pairPath);
    // Without a format found, the copy itself is shown.
    if (format != nullptr && !format->browsersDraw) {
        path += ".png";
    }
    return path;
}

std::string highlightPath(std::string_view pairPath) {
    std::string path{pairPath};
    path += ".highlight.png";
    return path;
}

}  // namespace duoglance
