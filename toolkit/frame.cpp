#include "toolkit/frame.hpp"

#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

#include "toolkit/panel.hpp"
#include "toolkit/status_bar.hpp"

namespace duoglance::toolkit {

Frame::Frame(const std::string& title, Style) {
    setTitle(title);
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void Frame::setTitle(const std::string& title) {
    setWindowTitle(QString::fromStdString(title));
}

std::string Frame::title() const {
    return windowTitle().toStdString();
}

void Frame::setSmallIcon(const QIcon& icon) {
    setWindowIcon(icon);
}

QMargins Frame::frameMargins() const {
    // The platform window asks the window system (_NET_FRAME_EXTENTS on X11) whenever the
    // window's geometry has changed; the widget's own frame geometry may lag behind that.
    const QWindow* handle = windowHandle();
    return handle != nullptr ? handle->frameMargins() : QMargins();
}

void Frame::setOuterSize(int width, int height) {
    wantedOuterSize_ = QSize(width, height);
    // Before the window manager has framed the window, the frame adds nothing yet.
    const QMargins frame = frameMargins();
    resize(width - frame.left() - frame.right(), height - frame.top() - frame.bottom());
}

QSize Frame::outerSize() const {
    const QMargins frame = frameMargins();
    return size().grownBy(frame);
}

void Frame::setClientSize(int width, int height) {
    wantedOuterSize_ = QSize();
    const int bar =
        statusBar_ != nullptr && !statusBar_->isHidden() ? statusBar_->sizeHint().height() : 0;
    resize(width, height + bar);
}

QSize Frame::clientSize() const {
    const QWidget* panel = centralWidget();
    return panel != nullptr ? panel->size() : QSize();
}

void Frame::centre() {
    centred_ = true;
    const QScreen* where = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (where == nullptr) {
        return;
    }
    const QRect area = where->availableGeometry();
    const QSize size = outerSize();
    move(area.x() + (area.width() - size.width()) / 2,
         area.y() + (area.height() - size.height()) / 2);
}

void Frame::setPanel(Panel* panel) {
    setCentralWidget(panel);
}

void Frame::setStatusBarControl(StatusBar* bar) {
    statusBar_ = bar;
    setStatusBar(bar);
}

void Frame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!watchingExposure_ && wantedOuterSize_.isValid() && windowHandle() != nullptr) {
        watchingExposure_ = true;
        windowHandle()->installEventFilter(this);
    }
}

bool Frame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::Expose &&
        windowHandle()->isExposed()) {
        // Qt defers the first exposure until the window manager's configure notice after
        // mapping has arrived, so the frame is known here if there is one.
        windowHandle()->removeEventFilter(this);
        fitFrameToOuterSize();
    }
    return QMainWindow::eventFilter(watched, event);
}

void Frame::fitFrameToOuterSize() {
    // The Win32 backend needs none of this: CreateWindowExW and SetWindowPos take the outer
    // size, caption and borders included, and the frame is known before the window is shown.
    const QMargins frame = frameMargins();
    if (!wantedOuterSize_.isValid() || frame.isNull() || outerSize() == wantedOuterSize_) {
        return;
    }
    const QSize client = wantedOuterSize_.shrunkBy(frame);
    QPoint corner = geometry().topLeft() - QPoint(frame.left(), frame.top());
    if (centred_) {
        const QScreen* where = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
        if (where != nullptr) {
            const QRect area = where->availableGeometry();
            corner = QPoint(area.x() + (area.width() - wantedOuterSize_.width()) / 2,
                            area.y() + (area.height() - wantedOuterSize_.height()) / 2);
        }
    }
    // One request for the new position and size: the client rectangle inside the frame.
    setGeometry(QRect(corner + QPoint(frame.left(), frame.top()), client));
}

}  // namespace duoglance::toolkit
