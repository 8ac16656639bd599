// Where REPORT_DIR keeps the pictures its page shows, so that the report folder holds every one of
// them and still works when copied alone to another place or machine. All paths are relative to
// REPORT_DIR and "/"-separated; pairPath is a pair's relative path as report.json's pathBytes
// (or path) gives it.
//
//   baseline/PATH, current/PATH   the inputs: hard links where the file system allows, else
//                                  copies, never symbolic links
//   baseline/PATH.png, ...         beside an input a browser cannot draw, the same pixels as PNG
//   PATH.highlight.png             a failed pair's highlight picture, beside its difference file
//                                  (PATH.jpg or PATH.png)
#pragma once

#include <string>
#include <string_view>

namespace duoglance {

enum class PictureSide { baseline, current };

// The input's copy: "baseline/PATH" or "current/PATH".
std::string inputCopyPath(PictureSide side, std::string_view pairPath);

// What the page's <img> shows for the input: inputCopyPath, with ".png" added when browsers do not
// draw the input's format (front/input_formats.hpp).
std::string inputShownPath(PictureSide side, std::string_view pairPath);

// The failed pair's highlight picture: "PATH.highlight.png".
std::string highlightPath(std::string_view pairPath);

}  // namespace duoglance
