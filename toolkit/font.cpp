#include "toolkit/font.hpp"

#include <QApplication>

#include "toolkit/toolkit_errors.hpp"

namespace duoglance::toolkit {

QFont makeFont(double pointSize, int weight, bool underline) {
    if (!(pointSize > 0.0) || weight < 1 || weight > 1000) {
        throw wFontError("wFont creation failed");
    }
    QFont font = QApplication::font();
    font.setPointSizeF(pointSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setUnderline(underline);
    font.setItalic(false);
    font.setStrikeOut(false);
    return font;
}

}  // namespace duoglance::toolkit
