// A hyperlink: a line of text that opens its target with the desktop's default handler.
//
// The pointer over it is a hand. The text is drawn in mMarkedColor while the left button is held
// down on it, otherwise in mVisitedColor once it has been clicked and in mNormalColor before.
// A press and a release both on the link are a click: when the target is not empty the link
// event runs first, then the target is opened (by Qt's URL handling, never through a shell);
// after every click the link counts as visited. Setting the normal font fits the control to its
// label; the hover font replaces it while the pointer is over the link, without resizing.
#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>

#include <functional>
#include <string>

#include "toolkit/style.hpp"

namespace duoglance::toolkit {

class Hyperlink : public QLabel {
public:
    using Opener = std::function<void(const std::string& target)>;

    Hyperlink(QWidget* parent, const std::string& label, const std::string& target, Style style);

    // The label only: the control keeps its size.
    void setLabel(const std::string& label);
    std::string label() const { return text().toStdString(); }
    void setTarget(const std::string& target) { mUrl = target; }
    const std::string& target() const { return mUrl; }

    void setNormalFont(const QFont& font);
    void setHoverFont(const QFont& font);

    // Runs on every click with a target, before the target is opened.
    void onLink(std::function<void()> handler) { linkHandler_ = std::move(handler); }

    bool visited() const { return mVisited; }
    QColor currentColour() const;

    // Replaces how every link opens its target (tests); an empty opener restores the desktop's.
    static void setOpener(Opener opener);

    const QColor mNormalColor{0, 0, 255};
    const QColor mVisitedColor{85, 26, 139};
    const QColor mMarkedColor{255, 0, 0};

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void click();
    void updateColour();

    std::string mUrl;
    QFont mNormalFont;
    QFont mHoverFont;
    bool hasHoverFont_ = false;
    bool mVisited = false;
    bool mPressed = false;
    std::function<void()> linkHandler_;
};

}  // namespace duoglance::toolkit
