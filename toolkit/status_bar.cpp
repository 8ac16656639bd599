#include "toolkit/status_bar.hpp"

#include <QLabel>

#include "toolkit/frame.hpp"

namespace duoglance::toolkit {

StatusBar::StatusBar(Frame* frame) : QStatusBar(frame), part_(new QLabel(this)) {
    part_->setTextFormat(Qt::PlainText);
    // A permanent part, so that hovering menus or tool tips never wipe the line.
    addWidget(part_, 1);
    frame->setStatusBarControl(this);
}

void StatusBar::setText(const std::string& text) {
    part_->setText(QString::fromStdString(text));
}

std::string StatusBar::text() const {
    return part_->text().toStdString();
}

}  // namespace duoglance::toolkit
