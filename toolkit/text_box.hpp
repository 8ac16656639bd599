// A multi-line text box on a white background, without scroll bars: read-only, rich edit and
// with a sunken edge as its style words say.
//
// Its font (Control::setFont) is also the default format of its text, in black.
#pragma once

#include <string>

#include "toolkit/control.hpp"
#include "toolkit/style.hpp"

namespace duoglance::toolkit {

class TextBox : public Control {
public:
    TextBox(Control* parent, Style style);

    // The whole content becomes text, drawn in the box's font.
    void setText(const std::string& text);
    std::string text() const;

    // Blank pixels between the box's edges and the text on the left and the right.
    void setMargins(int left, int right);
    int leftMargin() const { return leftMargin_; }
    int rightMargin() const { return rightMargin_; }

private:
    int leftMargin_ = 0;
    int rightMargin_ = 0;
};

}  // namespace duoglance::toolkit
