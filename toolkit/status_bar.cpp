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

void StatusBar::setToolTip(const std::vector<std::string>& lines) {
    // Each line as the parts show it, so that a line feed inside a name cannot start a line.
    std::string text;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (k > 0) {
            text += '\n';
        }
        text += displayText(lines[k]);
    }
    platform::operations().setToolTip(*native(), text);
}

std::string StatusBar::toolTip() const {
    return platform::operations().toolTip(*native());
}

}  // namespace duoglance::toolkit
