// The panel as a plain widget in the button-face colour, reporting its size changes.
#pragma once

#include <QWidget>

#include "toolkit/qt/control.hpp"

namespace duoglance::toolkit::qt {

class PanelWidget final : public QWidget, public platform::Control {
public:
    PanelWidget(platform::ControlEvents& owner, QWidget* frame);

    QWidget& widget() override { return *this; }

protected:
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace duoglance::toolkit::qt
