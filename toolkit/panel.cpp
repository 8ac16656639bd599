#include "toolkit/panel.hpp"

#include <QResizeEvent>

#include "toolkit/error_box.hpp"
#include "toolkit/frame.hpp"

namespace duoglance::toolkit {

Panel::Panel(Frame* frame) : QWidget(frame) {
    // The system's button-face colour, as dialogs have it.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    frame->setPanel(this);
}

void Panel::onSize(std::function<void()> handler) {
    sizeHandler_ = std::move(handler);
}

void Panel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (sizeHandler_ && !window()->isMinimized()) {
        guarded(this, sizeHandler_);
    }
}

}  // namespace duoglance::toolkit
