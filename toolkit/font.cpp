#include "toolkit/font.hpp"

#include <QApplication>

#include "toolkit/toolkit_errors.hpp"

namespace duoglance::toolkit {

QFont makeFont(double pointSize, int weight, bool underline) {
    if (!(pointSize > 0.0) || weight < 1 || weight > 1000) {
        throw wFontError("wFont creation failed");
    }
    QFont font = QApplication::font();
    // The window's fixed sizes (410 x 320, the row of links, the help text's lines) hold for a
    // face of Arial's widths, as the Windows dialog faces have. DejaVu Sans, the usual Linux
    // default, is an eighth wider: it cut the visit label short and wrapped the help text.
    // Liberation Sans has Arial's widths; where neither is installed, the desktop's face serves.
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), font.family()});
    font.setPointSizeF(pointSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setUnderline(underline);
    font.setItalic(false);
    font.setStrikeOut(false);
    return font;
}

}  // namespace duoglance::toolkit
