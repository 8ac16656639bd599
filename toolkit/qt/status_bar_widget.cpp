#include "toolkit/qt/status_bar_widget.hpp"

#include <QLabel>
#include <QResizeEvent>

#include <algorithm>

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
    fitParts();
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
    fitParts();
}

void StatusBarWidget::resizeEvent(QResizeEvent* event) {
    QStatusBar::resizeEvent(event);  // the parts already have their new widths here
    fitParts();
}

void StatusBarWidget::fitParts() {
    if (more_.empty()) {
        return;
    }
    // What the bar's layout shares out among the parts; the first, stretching, takes whatever
    // the others do not, so the sum stays while the bar's width does.
    int room = part_->width();
    for (const QLabel* label : more_) {
        room += label->width();
    }
    room -= std::min(room, part_->sizeHint().width());
    for (QLabel* label : more_) {
        const int width = std::min(room, label->sizeHint().width());
        label->setMaximumWidth(width);
        room -= width;
    }
}

std::string StatusBarWidget::partText(int part) const {
    if (part < 1 || part > static_cast<int>(more_.size())) {
        return {};
    }
    return more_[static_cast<std::size_t>(part) - 1]->text().toStdString();
}

}  // namespace duoglance::toolkit::qt
