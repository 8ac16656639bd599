// The top-level frame: a window with a title, an icon, one panel filling its client area and a
// status bar below the panel.
//
// Sizes: the outer size counts the caption and borders that the window manager adds; the client
// size is the panel's, without the status bar. Changing either keeps the frame's top-left corner.
#pragma once

#include <QMainWindow>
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

    // Moves the frame to the middle of its screen's work area; the size stays.
    void centre();

    void setPanel(Panel* panel);  // the frame owns it
    void setStatusBarControl(StatusBar* bar);
    StatusBar* statusBarControl() const { return statusBar_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QSize wantedOuterSize_;
    StatusBar* statusBar_ = nullptr;
};

}  // namespace duoglance::toolkit
