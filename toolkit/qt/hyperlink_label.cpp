/*
 * A label that offers left-button presses and releases to its neutral control first and falls back
 * to QLabel when they are not taken. Entering and leaving go to QLabel first and are then
 * reported. Every report is skipped once events is null, which is the state during destruction.
 */
#include "toolkit/qt/hyperlink_label.hpp"

#include <QMouseEvent>

#include "toolkit/qt/static_text_label.hpp"

namespace duoglance::toolkit::qt {

namespace {

Point pointOf(const QMouseEvent& event) {
    const QPoint at = event.position().toPoint();
    return {at.x(), at.y()};
}

}  // namespace

HyperlinkLabel::HyperlinkLabel(platform::ControlEvents& owner, QWidget* parent,
                               const std::string& label, Style style)
    : QLabel(QString::fromStdString(label), parent), platform::Control(owner) {
    // Markup in a label is shown literally: "<b>x</b>" appears with its tags.
    setTextFormat(Qt::PlainText);
    setAlignment(alignmentOf(style));
    setCursor(Qt::PointingHandCursor);
    // The label starts as large as its text needs; later text changes here do not resize it.
    resize(sizeHint());
    setVisible(!style.has(0, styles::hidden));
}

void HyperlinkLabel::setControlText(const std::string& label) {
    setText(QString::fromStdString(label));
}

std::string HyperlinkLabel::controlText() {
    return text().toStdString();
}

void HyperlinkLabel::mousePressEvent(QMouseEvent* event) {
    // The order of the tests matters: other buttons and a cleared events pointer never reach the
    // report, and a false answer leads to Qt's default handling.
    if (event->button() != Qt::LeftButton || events == nullptr ||
        !events->leftButtonPressed(pointOf(*event))) {
        QLabel::mousePressEvent(event);
    }
}

void HyperlinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || events == nullptr ||
        !events->leftButtonReleased(pointOf(*event))) {
        QLabel::mouseReleaseEvent(event);
    }
}

void HyperlinkLabel::enterEvent(QEnterEvent* event) {
    QLabel::enterEvent(event);
    if (events != nullptr) {
        events->pointerEntered();
    }
}

void HyperlinkLabel::leaveEvent(QEvent* event) {
    QLabel::leaveEvent(event);
    if (events != nullptr) {
        events->pointerLeft();
    }
}

}  // namespace duoglance::toolkit::qt
