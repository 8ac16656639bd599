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
    // Sized to its text at creation; a later font does not change the size.
    resize(sizeHint());
    setVisible(!style.has(0, styles::hidden));
}

}  // namespace duoglance::toolkit
