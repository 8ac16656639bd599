#include "toolkit/qt/static_text_label.hpp"

namespace duoglance::toolkit::qt {

Qt::Alignment alignmentOf(Style style) {
    Qt::Alignment alignment = style.has(styles::alignRight) ? Qt::AlignRight : Qt::AlignLeft;
    alignment |= style.has(styles::centreVertically) ? Qt::AlignVCenter : Qt::AlignTop;
    return alignment;
}

StaticTextLabel::StaticTextLabel(platform::ControlEvents& owner, QWidget* parent,
                                 const std::string& text, Style style)
    : QLabel(QString::fromStdString(text), parent), platform::Control(owner) {
    setAlignment(alignmentOf(style));
    setTextFormat(Qt::PlainText);
    // Sized to its text at creation, with room for a somewhat larger font: a font set later
    // keeps the size.
    const QSize fitted = sizeHint();
    resize(fitted.width() + fitted.width() / 8, fitted.height());
    setVisible(!style.has(0, styles::hidden));
}

void StaticTextLabel::setControlText(const std::string& text) {
    setText(QString::fromStdString(text));
}

std::string StaticTextLabel::controlText() {
    return text().toStdString();
}

}  // namespace duoglance::toolkit::qt
