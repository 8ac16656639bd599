/*
 * Passes text and margins on to the platform's operations. The text is read back from the native
 * control, while the margins are also kept in fields, from which leftMargin() and rightMargin()
 * answer.
 */
#include "toolkit/text_box.hpp"

#include "toolkit/platform.hpp"

namespace duoglance::toolkit {

TextBox::TextBox(Control* parent, Style style) : Control(parent) {
    create(platform::ControlKind::textBox, {}, style);
}

void TextBox::setText(const std::string& text) {
    platform::operations().setText(*native(), text);
}

std::string TextBox::text() const {
    return platform::operations().text(*native());
}

void TextBox::setMargins(int left, int right) {
    leftMargin_ = left;
    rightMargin_ = right;
    platform::operations().setMargins(*native(), left, right);
}

}  // namespace duoglance::toolkit
