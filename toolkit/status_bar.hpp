// A status bar with one part of text along the frame's bottom edge, and more parts to its right
// once the program asks for them. Texts are shown as plain text (display_text.hpp); the first
// part takes the room the others leave, and a long text is cut at the frame's edge and never
// widens the frame.
#pragma once

#include <string>
#include <vector>

#include "toolkit/control.hpp"

namespace duoglance::toolkit {

class Frame;

class StatusBar : public Control {
public:
    explicit StatusBar(Frame* frame);

    // Replaces the text of the first (only) part.
    void setText(const std::string& text);
    std::string text() const;

    // The text of part 1, 2, ... to the right of the first, each as wide as its text; asking
    // for a part makes it and those before it. part 0 is setText's.
    void setPartText(int part, const std::string& text);
    std::string partText(int part) const;  // empty for a part that is not there

    // The bar's tool tip, shown while the pointer rests on the bar, so that parts cut at a
    // narrow frame's edge can still be read whole: lines of plain text, none for no tip.
    void setToolTip(const std::vector<std::string>& lines);
    std::string toolTip() const;  // the lines joined by '\n'
};

}  // namespace duoglance::toolkit
