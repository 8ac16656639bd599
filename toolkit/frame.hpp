// The top-level frame: a window with a title, an icon, one panel filling its client area and a
// status bar below the panel.
//
// Sizes: the outer size counts the caption and borders that the window manager adds; the client
// size is the panel's, without the status bar. Changing either keeps the frame's top-left corner.
// A window manager tells the size of its frame only once it has framed the mapped window, so an
// outer size asked for before showing is made good once, when the window is first exposed: the
// window is resized so that the frame has that size, and the frame is centred again if it was
// centred. Without a manager the frame adds nothing and nothing changes then.
#pragma once

#include <QMainWindow>
#include <QMargins>
#include <QSize>

#include <string>

#include "toolkit/style.hpp"

class QIcon;

namespace duoglance::toolkit {

class Panel;
class StatusBar;

class Frame : public QMainWindow {
public:
    // Created hidden, at a position left to the window system.
    Frame(const std::string& title, Style style);

    void setTitle(const std::string& title);
    std::string title() const;

    void setSmallIcon(const QIcon& icon);

    // The size with caption and borders; kept once the window manager's frame is known.
    void setOuterSize(int width, int height);
    QSize outerSize() const;

    // The panel's area: the frame without its status bar.
    void setClientSize(int width, int height);
    QSize clientSize() const;

    // Moves the frame to the middle of its screen's work area; the size stays. Done again when
    // the first exposure fits the frame to the outer size asked for.
    void centre();

    void setPanel(Panel* panel);  // the frame owns it
    void setStatusBarControl(StatusBar* bar);
    StatusBar* statusBarControl() const { return statusBar_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMargins frameMargins() const;
    void fitFrameToOuterSize();

    QSize wantedOuterSize_;
    bool centred_ = false;
    bool watchingExposure_ = false;
    StatusBar* statusBar_ = nullptr;
};

}  // namespace duoglance::toolkit
