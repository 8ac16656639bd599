// The top-level frame: a window with a title, an icon, one panel filling its client area and a
// status bar below the panel.
//
// Sizes: the outer size counts the caption and borders of the window's frame; the client size
// is the panel's, without the status bar. Changing either keeps the frame's top-left corner.
// Where the window system tells the frame's size only once the window is shown (a window manager
// on X11), an outer size asked for before is made good once then, and the frame centred again if
// it was centred.
#pragma once

#include <functional>
#include <string>

#include "toolkit/control.hpp"
#include "toolkit/geometry.hpp"
#include "toolkit/input.hpp"
#include "toolkit/style.hpp"

namespace duoglance::toolkit {

class Icon;

class Frame : public Control {
public:
    // Created hidden, at a position left to the window system.
    Frame(const std::string& title, Style style);

    void setTitle(const std::string& title);
    std::string title() const;

    // The icon of the caption and the task bar.
    void setSmallIcon(const Icon& icon);

    void setOuterSize(int width, int height);
    Size outerSize() const;

    // The panel's area: the frame without its status bar.
    void setClientSize(int width, int height);
    Size clientSize() const;

    // Moves the frame to the middle of its screen's work area; the size stays.
    void centre();

    // Every key that goes down or up while the frame is active, before the focused control sees
    // it; the handler returns true for a key it took, false to leave it to that control. Its
    // errors go to the error box, the key then counting as taken.
    void onKey(std::function<bool(const KeyEvent&)> handler) { key_ = std::move(handler); }

private:
    bool keyChanged(const KeyEvent& event) override;

    std::function<bool(const KeyEvent&)> key_;
};

}  // namespace duoglance::toolkit
