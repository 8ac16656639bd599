// What a backend reports about the controls it made; the neutral part decides what each report
// does.
//
// Every neutral control gives its backend one ControlEvents (a drop target one DropEvents) when
// it is made; the backend calls them from its event handling, on the one thread of the message
// loop, and never after the control is gone. A report returns only once the program's handlers
// for it have run; whatever those throw has gone to the error box by then. The defaults ignore
// a report, so that each control overrides only the ones it uses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/geometry.hpp"
#include "toolkit/input.hpp"

namespace duoglance::toolkit {

class Control;

namespace platform {

class ControlEvents {
public:
    // The neutral control these events belong to: the owner of an error box they lead to.
    virtual toolkit::Control& control() noexcept = 0;

    // The control's size has changed; minimised when that is its frame going to the task bar.
    virtual void sized(bool /*minimised*/) {}
    virtual void pointerEntered() {}
    virtual void pointerLeft() {}
    // The left button went down on the control, or came up after going down on it (wherever the
    // pointer is then: the control holds the mouse meanwhile), at a point in the control's own
    // coordinates. True when the control took the report, false to leave it to the platform.
    virtual bool leftButtonPressed(Point /*at*/) { return false; }
    virtual bool leftButtonReleased(Point /*at*/) { return false; }
    // A picture control's pointer moves, wheel turns, presses and releases, and its leaving.
    virtual void pointerChanged(const PointerEvent& /*event*/) {}
    // A frame's key went down or came up, whichever control of the frame had the focus. True
    // when the frame took it; false leaves it to the focused control.
    virtual bool keyChanged(const KeyEvent& /*event*/) { return false; }

protected:
    ~ControlEvents() = default;
};

class DropEvents {
public:
    // A drag has entered the control: the effect it may have (one of the kDrop... values).
    virtual std::uint32_t dragEntered() = 0;
    // The effect the last drag-enter chose, for every move over the control and for the drop.
    virtual std::uint32_t effect() const = 0;
    // The drag was dropped: the local files it carries, in the drop's order, as UTF-8 paths;
    // reported whatever the effect (the neutral part drops nothing for a refused drag).
    virtual void dropped(const std::vector<std::string>& paths) = 0;

protected:
    ~DropEvents() = default;
};

}  // namespace platform
}  // namespace duoglance::toolkit
