// The lines a comparison run reports, shared by the window's status bar and the command line.
//
// Pure text from names and numbers: reads nothing, cannot fail. Names are shown as the last
// component of their path; the command line passes the result through terminalText itself.
#pragma once

#include <string>
#include <string_view>

#include "front/path_split.hpp"

namespace duoglance {

// "failed to load " + the file's name + " - " + the decoder's message. The name is path's last
// component as style splits it.
std::string loadFailureText(std::string_view path, std::string_view message,
                            PathStyle style = kNativePathStyle);

// The similarity text + "% Similarity - " + the two file names separated by a blank.
std::string summaryText(std::string_view similarity, std::string_view first,
                        std::string_view second);

}  // namespace duoglance
