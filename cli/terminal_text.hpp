// Texts from outside (file names, the decoder's messages) as the command line writes them.
//
// Control characters, which a terminal would act on, are written as visible escapes: "\x1b" for
// ESC, "\x0a" for a line feed in a file name. They are the bytes below 0x20 but tab, 0x7F, and
// the C1 controls U+0080 to U+009F, whether written as UTF-8 or as lone bytes. Every other byte,
// UTF-8 or not, stays as it is, so ordinary names print exactly as they are.
#pragma once

#include <string>
#include <string_view>

namespace duoglance {

std::string terminalText(std::string_view text);

}  // namespace duoglance
