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

void StatusBarWidget::setPartText(int part, const std::string& text) {
    while (static_cast<int>(more_.size()) < part) {
        auto* label = new QLabel(this);
        label->setTextFormat(Qt::PlainText);
        // As wide as its text where there is room, but, like the first part, never holding
        // the window wider than the picture sized it.
        label->setMinimumWidth(1);
        addPermanentWidget(label, 0);
        more_.push_back(label);
    }
    more_[static_cast<std::size_t>(part) - 1]->setText(QString::fromStdString(text));
}

std::string StatusBarWidget::partText(int part) const {
    if (part < 1 || part > static_cast<int>(more_.size())) {
        return {};
    }
    return more_[static_cast<std::size_t>(part) - 1]->text().toStdString();
}

}  // namespace duoglance::toolkit::qt
