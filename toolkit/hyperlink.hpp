// A hyperlink: a line of text that opens its target with the desktop's default handler.
//
// The pointer over it is a hand. The text is drawn in mMarkedColor while the left button is held
// down on it, otherwise in mVisitedColor once it has been clicked and in mNormalColor before.
// A press and a release both on the link are a click: when the target is not empty the link
// event runs first, then the target is opened (by the platform's handler for the address, never
// through a command shell); after every click the link counts as visited. Setting the normal
// font fits the control to its label; the hover font replaces it while the pointer is over the
// link, without resizing. The label's alignment comes from the style, as for a static text.
#pragma once

#include <functional>
#include <string>

#include "toolkit/colour.hpp"
#include "toolkit/control.hpp"
#include "toolkit/font.hpp"
#include "toolkit/style.hpp"

namespace duoglance::toolkit {

class Hyperlink : public Control {
public:
    using Opener = std::function<void(const std::string& target)>;

    Hyperlink(Control* parent, const std::string& label, const std::string& target, Style style);

    // The label only: the control keeps its size.
    void setLabel(const std::string& label);
    std::string label() const;
    void setTarget(const std::string& target) { mUrl = target; }
    const std::string& target() const { return mUrl; }

    void setNormalFont(const Font& font);
    void setHoverFont(const Font& font);

    // Runs on every click with a target, before the target is opened.
    void onLink(std::function<void()> handler) { linkHandler_ = std::move(handler); }

    bool visited() const { return mVisited; }
    Colour currentColour() const;

    // Replaces how every link opens its target (tests); an empty opener restores the desktop's.
    static void setOpener(Opener opener);

    const Colour mNormalColor{0, 0, 255};
    const Colour mVisitedColor{85, 26, 139};
    const Colour mMarkedColor{255, 0, 0};

private:
    void pointerEntered() override;
    void pointerLeft() override;
    bool leftButtonPressed(Point at) override;
    bool leftButtonReleased(Point at) override;

    void click();
    void updateColour();

    std::string mUrl;
    Font mNormalFont;
    Font mHoverFont;
    bool hasHoverFont_ = false;
    bool mVisited = false;
    bool mPressed = false;
    bool pointerOver_ = false;
    std::function<void()> linkHandler_;
};

}  // namespace duoglance::toolkit
