// The frame as a Qt main window: the panel is its central widget, the status bar its own.
//
// Under a window manager the frame's extents (_NET_FRAME_EXTENTS on X11) are known only after
// the window is mapped and framed, so the outer size asked for before showing is made good once,
// at the first exposure: one geometry request sizes the client area so that the frame has that
// size, and moves the frame back to the middle of the work area if it was centred. Without a
// manager (and on the offscreen platform) the frame adds nothing and nothing changes then.
//
// Keys pressed anywhere in the frame are reported before the focused widget sees them (an
// application event filter), so that the program's keys work whichever control has the focus.
#pragma once

#include <QMainWindow>
#include <QMargins>
#include <QSize>

#include <memory>
#include <string>

#include "toolkit/geometry.hpp"
#include "toolkit/qt/control.hpp"

class QKeyEvent;
class QStatusBar;

namespace duoglance::toolkit::qt {

class FrameWindow final : public QMainWindow, public platform::Control {
public:
    FrameWindow(platform::ControlEvents& owner, const std::string& title);
    ~FrameWindow() override;

    QWidget& widget() override { return *this; }
    void setControlText(const std::string& title) override;
    std::string controlText() override;

    void setOuterSize(Size size);
    Size outerSize() const;
    void setClientSize(Size size);
    Size clientSize() const;
    void centre();

    void setPanel(QWidget* panel);  // the frame owns it
    void setStatusBarWidget(QStatusBar* bar);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class KeyWatcher;

    bool takeKey(QObject* watched, QKeyEvent& event);
    QMargins frameMargins() const;
    void fitFrameToOuterSize();

    QSize wantedOuterSize_;
    bool centred_ = false;
    bool watchingExposure_ = false;
    QStatusBar* statusBar_ = nullptr;
    std::unique_ptr<KeyWatcher> keys_;
};

}  // namespace duoglance::toolkit::qt
