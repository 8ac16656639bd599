/*
 * A plain filled widget whose resize handler lets Qt do its own handling and then tells the owner,
 * while one is attached, whether the top-level window is minimised.
 */
#include "toolkit/qt/panel_widget.hpp"

#include <QResizeEvent>

namespace duoglance::toolkit::qt {

PanelWidget::PanelWidget(platform::ControlEvents& owner, QWidget* frame)
    : QWidget(frame), platform::Control(owner) {
    // The system's button-face colour, as dialogs have it.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
}

void PanelWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (events != nullptr) {
        events->sized(window()->isMinimized());
    }
}

}  // namespace duoglance::toolkit::qt
