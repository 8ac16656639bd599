// Keys and pointer reports as the toolkit hands them to the program: plain values, the same on
// every platform.
#pragma once

#include "toolkit/geometry.hpp"

namespace duoglance::toolkit {

// A key that went down or came up while the frame (or any control in it) had the focus.
struct KeyEvent {
    // '0' to '9' (the number row and the keypad alike), 'A' to 'Z' (upper case whatever the
    // Shift key), ' ' for Space, '+' for Plus and the key it shares with '=', '-' for Minus;
    // 0 for every other key.
    char key = 0;
    bool pressed = true;    // false when the key came up
    bool repeated = false;  // one of the presses a held key repeats
    bool control = false;   // Ctrl held (Command on a Mac keyboard)
};

// What the pointer did over a picture control, at a point in the control's own coordinates.
struct PointerEvent {
    enum class Kind {
        moved,     // with or without a button held
        pressed,   // the left button went down
        released,  // the left button came up (wherever: the control holds the mouse meanwhile)
        left,      // the pointer left the control; at is not meaningful
        wheel,     // the wheel turned: wheelSteps
    };
    Kind kind = Kind::moved;
    Point at;
    // Notches of the wheel, positive away from the user; fractions for fine-grained wheels and
    // touch pads (one notch is 120 units on every platform, as Windows counts them).
    double wheelSteps = 0.0;
};

}  // namespace duoglance::toolkit
