#include "toolkit/display_text.hpp"

namespace duoglance::toolkit {

QString displayText(const std::string& text) {
    QString shown = QString::fromStdString(text);
    for (QChar& c : shown) {
        const char16_t code = c.unicode();
        if ((code < 0x20 && code != u'\t') || (code >= 0x7F && code <= 0x9F)) {
            c = QChar::ReplacementCharacter;
        }
    }
    return shown;
}

}  // namespace duoglance::toolkit
