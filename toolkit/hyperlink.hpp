// A hyperlink: a line of text that opens its target with the desktop's default handler.
//
// The pointer over it is a hand. The text is drawn in markedColour while the left button is held
// down on it, otherwise in visitedColour once it has been clicked and in normalColour before.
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
    void setTarget(const std::string& target) { url_ = target; }
    const std::string& target() const { return url_; }

    void setNormalFont(const Font& font);
    void setHoverFont(const Font& font);

    // Runs on every click with a target, before the target is opened.
    void onLink(std::function<void()> handler) { linkHandler_ = std::move(handler); }

    bool visited() const { return visited_; }
    Colour currentColour() const;

    // Replaces how every link opens its target (tests); an empty opener restores the desktop's.
    static void setOpener(Opener opener);

    const Colour normalColour{0, 0, 255};
    const Colour visitedColour{85, 26, 139};
    const Colour markedColour{255, 0, 0};

private:
    void pointerEntered() override;
    void pointerLeft() override;
    bool leftButtonPressed(Point at) override;
    bool leftButtonReleased(Point at) override;

    void click();
    void updateColour();

    std::string url_;
    Font normalFont_;
    Font hoverFont_;
    bool hasHoverFont_ = false;
    bool visited_ = false;
    bool pressed_ = false;
    bool pointerOver_ = false;
    std::function<void()> linkHandler_;
};

}  // namespace duoglance::toolkit
