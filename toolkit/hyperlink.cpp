#include "toolkit/hyperlink.hpp"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

#include "toolkit/error_box.hpp"
#include "toolkit/static_text.hpp"

namespace duoglance::toolkit {

namespace {

Hyperlink::Opener& opener() {
    static Hyperlink::Opener installed;
    return installed;
}

void openWithDesktop(const std::string& target) {
    QDesktopServices::openUrl(QUrl(QString::fromStdString(target), QUrl::StrictMode));
}

}  // namespace

Hyperlink::Hyperlink(QWidget* parent, const std::string& label, const std::string& target,
                     Style style)
    : QLabel(QString::fromStdString(label), parent), mUrl(target) {
    setTextFormat(Qt::PlainText);
    setAlignment(alignmentOf(style));
    setCursor(Qt::PointingHandCursor);
    mNormalFont = font();
    resize(sizeHint());
    updateColour();
    setVisible(!style.has(0, styles::hidden));
}

void Hyperlink::setLabel(const std::string& label) {
    setText(QString::fromStdString(label));
}

void Hyperlink::setNormalFont(const QFont& font) {
    mNormalFont = font;
    setFont(font);
    resize(sizeHint());
}

void Hyperlink::setHoverFont(const QFont& font) {
    mHoverFont = font;
    hasHoverFont_ = true;
    if (underMouse()) {
        setFont(font);
    }
}

QColor Hyperlink::currentColour() const {
    if (mPressed) {
        return mMarkedColor;
    }
    return mVisited ? mVisitedColor : mNormalColor;
}

void Hyperlink::setOpener(Opener installed) {
    opener() = std::move(installed);
}

void Hyperlink::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    // Qt holds the mouse for the pressed widget until the release, wherever it happens.
    mPressed = true;
    updateColour();
}

void Hyperlink::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !mPressed) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    mPressed = false;
    if (rect().contains(event->position().toPoint())) {
        mVisited = true;
        updateColour();
        guarded(this, [this] { click(); });
    } else {
        updateColour();
    }
}

void Hyperlink::enterEvent(QEnterEvent* event) {
    QLabel::enterEvent(event);
    if (hasHoverFont_) {
        setFont(mHoverFont);
    }
}

void Hyperlink::leaveEvent(QEvent* event) {
    QLabel::leaveEvent(event);
    setFont(mNormalFont);
}

void Hyperlink::click() {
    if (mUrl.empty()) {
        return;
    }
    if (linkHandler_) {
        linkHandler_();
    }
    if (opener()) {
        opener()(mUrl);
    } else {
        openWithDesktop(mUrl);
    }
}

void Hyperlink::updateColour() {
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, currentColour());
    setPalette(colours);
    update();
}

}  // namespace duoglance::toolkit
