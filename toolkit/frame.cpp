/*
 * Forwards the title, icon, sizes and position of a top-level window to the platform, and passes
 * its key events to the program's handler. The constructor makes the native frame, which every
 * other method relies on. Nothing is cached here: title and sizes are read back from the platform.
 */
#include "toolkit/frame.hpp"

#include "toolkit/error_box.hpp"
#include "toolkit/icon.hpp"
#include "toolkit/platform.hpp"

namespace duoglance::toolkit {

Frame::Frame(const std::string& title, Style style) : Control(nullptr) {
    create(platform::ControlKind::frame, title, style);
}

void Frame::setTitle(const std::string& title) {
    platform::operations().setText(*native(), title);
}

std::string Frame::title() const {
    return platform::operations().text(*native());
}

void Frame::setSmallIcon(const Icon& icon) {
    if (icon.native() != nullptr) {
        platform::operations().setIcon(*native(), *icon.native());
    }
}

void Frame::setOuterSize(int width, int height) {
    platform::operations().setOuterSize(*native(), {width, height});
}

Size Frame::outerSize() const {
    return platform::operations().outerSize(*native());
}

void Frame::setClientSize(int width, int height) {
    platform::operations().setClientSize(*native(), {width, height});
}

Size Frame::clientSize() const {
    return platform::operations().clientSize(*native());
}

void Frame::centre() {
    platform::operations().centre(*native());
}

bool Frame::keyChanged(const KeyEvent& event) {
    // With no handler the key is reported as not taken, so the focused control still gets it.
    if (!key_) {
        return false;
    }
    // When key_ throws, guarded swallows the error and the assignment never happens, so this
    // initial true is what gets returned.
    bool taken = true;
    guarded(this, [&] { taken = key_(event); });
    return taken;
}

}  // namespace duoglance::toolkit
