/*
 * Shows a clickable label whose font follows the pointer and whose colour follows the button and
 * the visited state. The pointer and button overrides only change flags and then refresh the font
 * or colour through the platform table. A release inside the link marks it visited and hands over
 * to click, which runs the link handler and then the opener. The opener is one setting shared by
 * the whole program.
 */
#include "toolkit/hyperlink.hpp"

#include "toolkit/error_box.hpp"
#include "toolkit/platform.hpp"

namespace duoglance::toolkit {

namespace {

// Built on first use, so it can be set before any link exists.
Hyperlink::Opener& opener() {
    static Hyperlink::Opener installed;
    return installed;
}

}  // namespace

Hyperlink::Hyperlink(Control* parent, const std::string& label, const std::string& target,
                     Style style)
    : Control(parent), url_(target) {
    create(platform::ControlKind::hyperlink, label, style);
    // Until a normal font is set, leaving the link returns to the font it was made with.
    normalFont_ = Font(platform::operations().fontOf(*native()));
    updateColour();
}

void Hyperlink::setLabel(const std::string& label) {
    platform::operations().setText(*native(), label);
}

std::string Hyperlink::label() const {
    return platform::operations().text(*native());
}

void Hyperlink::setNormalFont(const Font& font) {
    normalFont_ = font;
    setFont(font);
    platform::operations().fitToText(*native());
}

void Hyperlink::setHoverFont(const Font& font) {
    hoverFont_ = font;
    // An explicit flag, so that a link never given a hover font keeps its normal one on entry.
    hasHoverFont_ = true;
    if (pointerOver_) {
        setFont(font);
    }
}

Colour Hyperlink::currentColour() const {
    if (pressed_) {
        return markedColour;
    }
    return visited_ ? visitedColour : normalColour;
}

void Hyperlink::setOpener(Opener installed) {
    opener() = std::move(installed);
}

void Hyperlink::pointerEntered() {
    pointerOver_ = true;
    if (hasHoverFont_) {
        setFont(hoverFont_);
    }
}

void Hyperlink::pointerLeft() {
    pointerOver_ = false;
    setFont(normalFont_);
}

bool Hyperlink::leftButtonPressed(Point) {
    // The platform holds the mouse for the link until the release, wherever that happens.
    pressed_ = true;
    updateColour();
    return true;
}

bool Hyperlink::leftButtonReleased(Point at) {
    // A release without a press before it is left to others.
    if (!pressed_) {
        return false;
    }
    pressed_ = false;
    // Right and bottom edges are outside: in a link 70 wide, x = 69 clicks and x = 70 does not.
    if (Rect{0, 0, size().width, size().height}.containsLocal(at)) {
        visited_ = true;
        // State and colour are settled before the handlers run, so an error in them leaves the
        // link drawn correctly.
        updateColour();
        guarded(this, [this] { click(); });
    } else {
        updateColour();
    }
    return true;
}

void Hyperlink::click() {
    if (url_.empty()) {
        return;
    }
    if (linkHandler_) {
        linkHandler_();
    }
    if (opener()) {
        opener()(url_);
    } else {
        platform::operations().openLink(url_);
    }
}

void Hyperlink::updateColour() {
    platform::operations().setTextColour(*native(), currentColour());
}

}  // namespace duoglance::toolkit
