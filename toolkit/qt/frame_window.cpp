#include "toolkit/qt/frame_window.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QWindow>

namespace duoglance::toolkit::qt {

namespace {

char keyOf(int key) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        return static_cast<char>('0' + (key - Qt::Key_0));
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        return static_cast<char>('A' + (key - Qt::Key_A));
    }
    switch (key) {
        case Qt::Key_Space:
            return ' ';
        case Qt::Key_Plus:
        case Qt::Key_Equal:  // Plus without Shift on most layouts
            return '+';
        case Qt::Key_Minus:
            return '-';
        default:
            return 0;
    }
}

}  // namespace

// Sees every event of the application, and looks only at keys: the frame's own filter watches
// its platform window, and must see nothing else.
class FrameWindow::KeyWatcher final : public QObject {
public:
    explicit KeyWatcher(FrameWindow& frame) : frame_(frame) { qApp->installEventFilter(this); }
    ~KeyWatcher() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A key the focused widget leaves travels up to its parents: each sees the same answer.
        if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
            frame_.takeKey(watched, *static_cast<QKeyEvent*>(event))) {
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    FrameWindow& frame_;
};

FrameWindow::FrameWindow(platform::ControlEvents& owner, const std::string& title)
    : platform::Control(owner), keys_(std::make_unique<KeyWatcher>(*this)) {
    setWindowTitle(QString::fromStdString(title));
    setAttribute(Qt::WA_DeleteOnClose, false);
}

FrameWindow::~FrameWindow() = default;

bool FrameWindow::takeKey(QObject* watched, QKeyEvent& event) {
    if (events == nullptr || !watched->isWidgetType() ||
        static_cast<QWidget*>(watched)->window() != this) {
        return false;
    }
    const bool pressed = event.type() == QEvent::KeyPress;
    KeyEvent key;
    key.key = keyOf(event.key());
    key.pressed = pressed;
    key.repeated = event.isAutoRepeat();
    key.control = event.modifiers().testFlag(Qt::ControlModifier);
    return events->keyChanged(key);
}

void FrameWindow::setControlText(const std::string& title) {
    setWindowTitle(QString::fromStdString(title));
}

std::string FrameWindow::controlText() {
    return windowTitle().toStdString();
}

QMargins FrameWindow::frameMargins() const {
    // The platform window asks the window system (_NET_FRAME_EXTENTS on X11) whenever the
    // window's geometry has changed; the widget's own frame geometry may lag behind that.
    const QWindow* handle = windowHandle();
    return handle != nullptr ? handle->frameMargins() : QMargins();
}

void FrameWindow::setOuterSize(Size size) {
    wantedOuterSize_ = QSize(size.width, size.height);
    // Before the window manager has framed the window, the frame adds nothing yet.
    const QMargins frame = frameMargins();
    resize(size.width - frame.left() - frame.right(), size.height - frame.top() - frame.bottom());
}

Size FrameWindow::outerSize() const {
    const QSize outer = this->size().grownBy(frameMargins());
    return {outer.width(), outer.height()};
}

void FrameWindow::setClientSize(Size size) {
    wantedOuterSize_ = QSize();
    const int bar =
        statusBar_ != nullptr && !statusBar_->isHidden() ? statusBar_->sizeHint().height() : 0;
    resize(size.width, size.height + bar);
}

Size FrameWindow::clientSize() const {
    const QWidget* panel = centralWidget();
    return panel != nullptr ? Size{panel->width(), panel->height()} : Size{};
}

void FrameWindow::centre() {
    centred_ = true;
    const QScreen* where = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (where == nullptr) {
        return;
    }
    const QRect area = where->availableGeometry();
    const Size outer = outerSize();
    move(area.x() + (area.width() - outer.width) / 2,
         area.y() + (area.height() - outer.height) / 2);
}

void FrameWindow::setPanel(QWidget* panel) {
    setCentralWidget(panel);
}

void FrameWindow::setStatusBarWidget(QStatusBar* bar) {
    statusBar_ = bar;
    setStatusBar(bar);
}

void FrameWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!watchingExposure_ && wantedOuterSize_.isValid() && windowHandle() != nullptr) {
        watchingExposure_ = true;
        windowHandle()->installEventFilter(this);
    }
}

bool FrameWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::Expose &&
        windowHandle()->isExposed()) {
        // Qt defers the first exposure until the window manager's configure notice after
        // mapping has arrived, so the frame is known here if there is one.
        windowHandle()->removeEventFilter(this);
        fitFrameToOuterSize();
    }
    return QMainWindow::eventFilter(watched, event);
}

void FrameWindow::fitFrameToOuterSize() {
    // The Win32 backend needs none of this: CreateWindowExW and SetWindowPos take the outer
    // size, caption and borders included, and the frame is known before the window is shown.
    const QMargins frame = frameMargins();
    const QSize outer = this->size().grownBy(frame);
    if (!wantedOuterSize_.isValid() || frame.isNull() || outer == wantedOuterSize_) {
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

}  // namespace duoglance::toolkit::qt
