#include "toolkit/qt/picture_widget.hpp"

#include <QPainter>

namespace duoglance::toolkit::qt {

PictureWidget::PictureWidget(platform::ControlEvents& owner, QWidget* parent, Style style)
    : QWidget(parent), platform::Control(owner), stretch_(style.has(styles::stretchBitmap)) {
    setVisible(!style.has(0, styles::hidden));
}

void PictureWidget::setPixmap(const QPixmap& pixmap) {
    pixmap_ = pixmap;
    update();
}

void PictureWidget::paintEvent(QPaintEvent*) {
    if (pixmap_.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (stretch_) {
        painter.drawPixmap(rect(), pixmap_);
    } else {
        painter.drawPixmap(0, 0, pixmap_);
    }
}

}  // namespace duoglance::toolkit::qt
