/*
 * Runs a link from pointer events to the opening of its target. Press and release set mPressed and
 * mVisited, from which currentColour picks the text colour; a release inside the control goes on
 * to click. Entering and leaving swap the fonts. The opener is shared by all links.
 */
#include "toolkit/hyperlink.hpp"

#include "toolkit/error_box.hpp"
#include "toolkit/platform.hpp"

namespace duoglance::toolkit {

namespace {

Hyperlink::Opener& opener() {
    static Hyperlink::Opener installed;
    return installed;
}

}  // namespace

Hyperlink::Hyperlink(Control* parent, const std::string& label, const std::string& target,
                     Style style)
    : Control(parent), mUrl(target) {
    create(platform::ControlKind::hyperlink, label, style);
    // Until a normal font is set, leaving the link returns to the font it was made with.
    mNormalFont = Font(platform::operations().fontOf(*native()));
    updateColour();
}

void Hyperlink::setLabel(const std::string& label) {
    platform::operations().setText(*native(), label);
}

std::string Hyperlink::label() const {
    return platform::operations().text(*native());
}

void Hyperlink::setNormalFont(const Font& font) {
    mNormalFont = font;
    setFont(font);
    // Fitting comes after setFont so that the label is measured in the new font.
    platform::operations().fitToText(*native());
}

void Hyperlink::setHoverFont(const Font& font) {
    mHoverFont = font;
    hasHoverFont_ = true;
    if (pointerOver_) {
        setFont(font);
    }
}

Colour Hyperlink::currentColour() const {
    // The press outranks the visited state: a visited link turns red (255, 0, 0) while held, then
    // returns to (85, 26, 139).
    if (mPressed) {
        return mMarkedColor;
    }
    return mVisited ? mVisitedColor : mNormalColor;
}

void Hyperlink::setOpener(Opener installed) {
    opener() = std::move(installed);
}

void Hyperlink::pointerEntered() {
    pointerOver_ = true;
    if (hasHoverFont_) {
        setFont(mHoverFont);
    }
}

void Hyperlink::pointerLeft() {
    pointerOver_ = false;
    setFont(mNormalFont);
}

bool Hyperlink::leftButtonPressed(Point) {
    // The platform holds the mouse for the link until the release, wherever that happens.
    mPressed = true;
    updateColour();
    return true;
}

bool Hyperlink::leftButtonReleased(Point at) {
    if (!mPressed) {
        return false;
    }
    mPressed = false;
    // The right and bottom edges are exclusive: on a 100 by 20 link, a release at (99, 19) clicks
    // and one at (100, 19) does not.
    if (Rect{0, 0, size().width, size().height}.containsLocal(at)) {
        mVisited = true;
        updateColour();
        guarded(this, [this] { click(); });
    } else {
        updateColour();
    }
    return true;
}

void Hyperlink::click() {
    // An empty target skips the link handler too, though the link already counts as visited.
    if (mUrl.empty()) {
        return;
    }
    if (linkHandler_) {
        // If the handler throws, click ends here and the target is not opened. A target the
        // handler sets is the one opened, since mUrl is read afterwards.
        linkHandler_();
    }
    if (opener()) {
        opener()(mUrl);
    } else {
        platform::operations().openLink(mUrl);
    }
}

void Hyperlink::updateColour() {
    platform::operations().setTextColour(*native(), currentColour());
}

}  // namespace duoglance::toolkit
