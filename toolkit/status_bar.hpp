// A status bar with one part of text along the frame's bottom edge. The text is shown as plain
// text (display_text.hpp); a long one is cut at the frame's edge and never widens the frame.
#pragma once

#include <string>

#include "toolkit/control.hpp"

namespace duoglance::toolkit {

class Frame;

class StatusBar : public Control {
public:
    explicit StatusBar(Frame* frame);

    // Replaces the text of the first (only) part.
    void setText(const std::string& text);
    std::string text() const;
};

}  // namespace duoglance::toolkit
