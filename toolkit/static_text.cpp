#include "toolkit/static_text.hpp"

namespace duoglance::toolkit {

Qt::Alignment alignmentOf(Style style) {
    Qt::Alignment alignment = style.has(styles::alignRight) ? Qt::AlignRight : Qt::AlignLeft;
    alignment |= style.has(styles::centreVertically) ? Qt::AlignVCenter : Qt::AlignTop;
    return alignment;
}

StaticText::StaticText(QWidget* parent, const std::string& text, Style style)
    : QLabel(QString::fromStdString(text), parent) {
    setAlignment(alignmentOf(style));
    setTextFormat(Qt::PlainText);
    // Sized to its text at creation, with room for a somewhat larger font: a font set later
    // keeps the size.
    const QSize fitted = sizeHint();
    resize(fitted.width() + fitted.width() / 8, fitted.height());
    setVisible(!style.has(0, styles::hidden));
}

}  // namespace duoglance::toolkit
