// Helpers of the window tests: error boxes seen without a user, drags delivered to a control's
// widget the way the window system delivers them, and readable sizes in failed checks.
#pragma once

#include <QSize>
#include <Qt>

#include <ostream>
#include <string>
#include <vector>

#include "toolkit/colour.hpp"
#include "toolkit/geometry.hpp"

class QWidget;

// So that a failed size check says "406 x 316" rather than eight bytes in hex.
inline void PrintTo(const QSize& size, std::ostream* out) {
    *out << size.width() << " x " << size.height();
}

namespace duoglance::toolkit {

class Control;

inline void PrintTo(const Size& size, std::ostream* out) {
    *out << size.width << " x " << size.height;
}

inline void PrintTo(const Colour& colour, std::ostream* out) {
    *out << "RGB(" << int{colour.red} << ", " << int{colour.green} << ", " << int{colour.blue}
         << ")";
}

}  // namespace duoglance::toolkit

namespace duoglance::test {

// Records the error boxes the window shows for as long as it lives.
struct ErrorBoxes {
    struct Box {
        toolkit::Control* owner;
        std::string caption;
        std::string text;
    };
    std::vector<Box> shown;

    ErrorBoxes();
    ~ErrorBoxes();
    ErrorBoxes(const ErrorBoxes&) = delete;
    ErrorBoxes& operator=(const ErrorBoxes&) = delete;
};

// The widget that really receives the drag events of control (a text box's viewport).
QWidget* dropReceiver(toolkit::Control* control);

struct DragOutcome {
    bool enterAccepted = false;
    bool moveAccepted = false;  // accepted, and still asking for a copy
    Qt::DropAction action = Qt::IgnoreAction;
};

// A whole drag over control: enter, a move, and the drop of paths (plain text when empty).
DragOutcome dragOnto(toolkit::Control* control, const std::vector<std::string>& paths);

}  // namespace duoglance::test
