// The status bar as a Qt status bar with one permanent label, so that hovering menus or tool
// tips never wipe the line, and the further parts as permanent labels to its right, which give
// way to the first: a narrow window cuts them before the status line.
#pragma once

#include <QStatusBar>

#include <string>
#include <vector>

#include "toolkit/qt/control.hpp"

class QLabel;

namespace duoglance::toolkit::qt {

class StatusBarWidget final : public QStatusBar, public platform::Control {
public:
    StatusBarWidget(platform::ControlEvents& owner, QWidget* frame);

    QWidget& widget() override { return *this; }
    void setControlText(const std::string& text) override;
    std::string controlText() override;

    // Parts 1, 2, ... to the right of the first, made as they are first asked for.
    void setPartText(int part, const std::string& text);
    std::string partText(int part) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The first part keeps the width of its text where the bar has it; the others share what is
    // left, in order, each up to the width of its own.
    void fitParts();

    QLabel* part_;
    std::vector<QLabel*> more_;
};

}  // namespace duoglance::toolkit::qt
