#include "toolkit/qt/status_bar_widget.hpp"

#include <QLabel>

namespace duoglance::toolkit::qt {

StatusBarWidget::StatusBarWidget(platform::ControlEvents& owner, QWidget* frame)
    : QStatusBar(frame), platform::Control(owner), part_(new QLabel(this)) {
    part_->setTextFormat(Qt::PlainText);
    // A label would otherwise hold the whole window at least as wide as its text: a long file
    // name in a refusal would widen the window, and a later result could not size it. The line
    // is cut at the window's edge instead.
    part_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    addPermanentWidget(part_, 1);
}

void StatusBarWidget::setControlText(const std::string& text) {
    part_->setText(QString::fromStdString(text));
}

std::string StatusBarWidget::controlText() {
    return part_->text().toStdString();
}

}  // namespace duoglance::toolkit::qt
