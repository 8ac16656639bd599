// The status bar as a Qt status bar with one permanent label, so that hovering menus or tool
// tips never wipe the line.
#pragma once

#include <QStatusBar>

#include <string>

#include "toolkit/qt/control.hpp"

class QLabel;

namespace duoglance::toolkit::qt {

class StatusBarWidget final : public QStatusBar, public platform::Control {
public:
    StatusBarWidget(platform::ControlEvents& owner, QWidget* frame);

    QWidget& widget() override { return *this; }
    void setControlText(const std::string& text) override;
    std::string controlText() override;

private:
    QLabel* part_;
};

}  // namespace duoglance::toolkit::qt
