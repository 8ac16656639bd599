#include "toolkit/status_bar.hpp"

#include <QLabel>

#include "toolkit/display_text.hpp"
#include "toolkit/frame.hpp"

namespace duoglance::toolkit {

StatusBar::StatusBar(Frame* frame) : QStatusBar(frame), part_(new QLabel(this)) {
    part_->setTextFormat(Qt::PlainText);
    // A label would otherwise hold the whole window at least as wide as its text: a long file
    // name in a refusal would widen the window, and a later result could not size it. The line
    // is cut at the window's edge instead.
    part_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // A permanent part, so that hovering menus or tool tips never wipe the line.
    addPermanentWidget(part_, 1);
    frame->setStatusBarControl(this);
}

void StatusBar::setText(const std::string& text) {
    part_->setText(displayText(text));
}

std::string StatusBar::text() const {
    return part_->text().toStdString();
}

}  // namespace duoglance::toolkit
