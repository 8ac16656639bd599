// The system's clipboard, for plain text.
#pragma once

#include <string>

namespace duoglance::toolkit {

// Puts text (UTF-8) on the clipboard in place of what was there.
void copyText(const std::string& text);

}  // namespace duoglance::toolkit
