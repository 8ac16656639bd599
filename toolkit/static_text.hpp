// A line of static text; its style word decides the alignment (right or left, vertically
// centred or at the top). Sized to its text at creation with room for a somewhat larger font:
// a font set later keeps the size.
#pragma once

#include <string>

#include "toolkit/control.hpp"
#include "toolkit/style.hpp"

namespace duoglance::toolkit {

class StaticText : public Control {
public:
    StaticText(Control* parent, const std::string& text, Style style);

    std::string text() const;
};

}  // namespace duoglance::toolkit
