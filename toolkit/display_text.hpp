// Texts from outside (paths, the decoder's messages) as the controls show them.
//
// Controls show them as plain text, never as markup. Control characters (below U+0020 but tab,
// U+007F, and U+0080 to U+009F) become U+FFFD, so that a name can neither hide nor move what
// stands around it. Everything else stays byte for byte; bytes that are not UTF-8 become U+FFFD
// as the platform turns the text into its own (Qt's QString, Windows' UTF-16).
#pragma once

#include <string>

namespace duoglance::toolkit {

std::string displayText(const std::string& text);

}  // namespace duoglance::toolkit
