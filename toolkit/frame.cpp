#include "toolkit/frame.hpp"

#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QShowEvent>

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

void Frame::setOuterSize(int width, int height) {
    wantedOuterSize_ = QSize(width, height);
    // Before the window manager has framed the window, the frame adds nothing yet.
    const QSize frame = frameGeometry().size() - geometry().size();
    resize(width - frame.width(), height - frame.height());
}

QSize Frame::outerSize() const {
    return frameGeometry().size();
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
    const QScreen* where = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (where == nullptr) {
        return;
    }
    const QRect area = where->availableGeometry();
    const QSize size = frameGeometry().size();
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
    // The window manager's frame is known once the window is shown: keep the outer size asked
    // for, unless a client size has been set since.
    if (wantedOuterSize_.isValid() && frameGeometry().size() != wantedOuterSize_) {
        setOuterSize(wantedOuterSize_.width(), wantedOuterSize_.height());
    }
}

}  // namespace duoglance::toolkit
