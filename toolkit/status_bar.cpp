/*
 * Passes a status bar's texts on to the platform's operations. Both setters run them through
 * displayText first, and the getters ask the native control, so nothing is stored here.
 */
#include "toolkit/status_bar.hpp"

#include "toolkit/display_text.hpp"
#include "toolkit/frame.hpp"
#include "toolkit/platform.hpp"

namespace duoglance::toolkit {

StatusBar::StatusBar(Frame* frame) : Control(frame) {
    create(platform::ControlKind::statusBar, {}, {});
}

void StatusBar::setText(const std::string& text) {
    platform::operations().setText(*native(), displayText(text));
}

std::string StatusBar::text() const {
    return platform::operations().text(*native());
}

// Part 0, or a negative one such as -1, means the first part; part 2 goes on as 2.
void StatusBar::setPartText(int part, const std::string& text) {
    if (part <= 0) {
        setText(text);
    } else {
        platform::operations().setPartText(*native(), part, displayText(text));
    }
}

std::string StatusBar::partText(int part) const {
    return part <= 0 ? text() : platform::operations().partText(*native(), part);
}

}  // namespace duoglance::toolkit
