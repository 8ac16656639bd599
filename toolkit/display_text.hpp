// Texts from outside (paths, the decoder's messages) as the widgets show them.
//
// Widgets show them as plain text, never as markup. Control characters (below U+0020 but tab,
// U+007F, and U+0080 to U+009F) become U+FFFD, so that a name can neither hide nor move what
// stands around it; bytes that are not UTF-8 become U+FFFD as well.
#pragma once

#include <QString>

#include <string>

namespace duoglance::toolkit {

QString displayText(const std::string& text);

}  // namespace duoglance::toolkit
