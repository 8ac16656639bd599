/*
 * Plays a user's actions on the null backend and reads back what the program did. Events go
 * through reportTo to the control's own event methods, so an escaping error reaches the sink
 * instead of the test. Answers and effects live in the state shared with the platform table, while
 * what a control shows is read from its native record.
 */
#include <utility>

#include "toolkit/control.hpp"
#include "toolkit/drop_target.hpp"
#include "toolkit/frame.hpp"
#include "toolkit/null/null_backend.hpp"
#include "toolkit/null/null_control.hpp"

namespace duoglance::toolkit::null {

namespace {

// The control must already have been created, since its native pointer is followed unchecked.
platform::Control& nativeOf(Control& control) {
    return *control.native();
}

}  // namespace

const std::vector<std::string>& calls() {
    return state().calls;
}

void reset() {
    // The sink comes from initialise, not from a test, so it is carried over; otherwise errors in
    // later events would vanish. Controls that exist keep their values.
    const platform::ErrorSink escaped = state().escaped;
    state() = State();
    state().escaped = escaped;
}

void setScreenSize(Size size) {
    state().screen = size;
}

void setPixelRatio(double ratio) {
    state().pixelRatio = ratio;
}

void refuseBitmaps(bool refuse) {
    state().refuseBitmaps = refuse;
}

void answerFileDialog(std::vector<std::string> paths) {
    state().chosenFiles = std::move(paths);
}

const std::string& clipboard() {
    return state().clipboard;
}

const std::vector<std::string>& openedLinks() {
    return state().openedLinks;
}

const std::vector<std::string>& errorBoxes() {
    return state().errorBoxes;
}

bool click(Control& control, Point at) {
    bool pressed = false;
    bool released = false;
    platform::Control* native = &nativeOf(control);
    reportTo(native,
             [&](platform::ControlEvents& events) { pressed = events.leftButtonPressed(at); });
    // Sent even when the press was not taken. A report that throws leaves its flag false, so the
    // click then counts as not taken.
    reportTo(native,
             [&](platform::ControlEvents& events) { released = events.leftButtonReleased(at); });
    return pressed && released;
}

void pointerEnters(Control& control) {
    reportTo(&nativeOf(control), [](platform::ControlEvents& events) { events.pointerEntered(); });
}

void pointerLeaves(Control& control) {
    reportTo(&nativeOf(control), [](platform::ControlEvents& events) { events.pointerLeft(); });
}

void pointer(Control& picture, const PointerEvent& event) {
    reportTo(&nativeOf(picture),
             [&](platform::ControlEvents& events) { events.pointerChanged(event); });
}

bool key(Frame& frame, const KeyEvent& event) {
    bool taken = false;
    reportTo(&nativeOf(frame),
             [&](platform::ControlEvents& events) { taken = events.keyChanged(event); });
    return taken;
}

std::uint32_t dragAndDrop(Control& control, const std::vector<std::string>& paths) {
    platform::Control& native = nativeOf(control);
    if (native.drops == nullptr) {
        return kDropNone;
    }
    std::uint32_t effect = kDropNone;
    // Two separate reports: an error on entry leaves the effect at kDropNone, yet the drop still
    // follows.
    reportTo(&native, [&](platform::ControlEvents&) { effect = native.drops->dragEntered(); });
    reportTo(&native, [&](platform::ControlEvents&) { native.drops->dropped(paths); });
    return effect;
}

// Sets the size directly rather than through setOuterSize, so a user's resize leaves no line in
// the record. The panel hears of it only when its own size changes.
void resize(Frame& frame, Size outer) {
    platform::Control& native = nativeOf(frame);
    native.rectangle.width = outer.width;
    native.rectangle.height = outer.height;
    layoutFrame(native);
}

bool acceptsDrops(Control& control) {
    return nativeOf(control).drops != nullptr;
}

// Part 0 is the text set with setText; part 2 is at index 1. A part never set reads as empty.
std::string partText(Control& statusBar, int part) {
    platform::Control& native = nativeOf(statusBar);
    if (part <= 0) {
        return native.text;
    }
    return static_cast<std::size_t>(part) <= native.moreParts.size()
               ? native.moreParts[static_cast<std::size_t>(part) - 1]
               : std::string();
}

Size bitmapSize(Control& picture) {
    const platform::Control& native = nativeOf(picture);
    return native.bitmap != nullptr ? native.bitmap->size : Size{};
}

bool hasView(Control& picture) {
    return nativeOf(picture).viewing;
}

Placement viewPlacement(Control& picture) {
    return nativeOf(picture).placement;
}

}  // namespace duoglance::toolkit::null
