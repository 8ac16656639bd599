/*
 * Makes the control from its text and style, and reads the text back from the native control; no
 * copy is kept here.
 */
#include "toolkit/static_text.hpp"

#include "toolkit/platform.hpp"

namespace duoglance::toolkit {

StaticText::StaticText(Control* parent, const std::string& text, Style style) : Control(parent) {
    create(platform::ControlKind::staticText, text, style);
}

std::string StaticText::text() const {
    return platform::operations().text(*native());
}

}  // namespace duoglance::toolkit
