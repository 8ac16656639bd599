/*
 * Paints a picture in one of two modes and turns Qt's mouse events into PointerEvent reports for
 * the control's owner. While viewing_ is false, paintEvent draws pixmap_ by itself; after setView
 * it hands over to paintView until clearView. Both modes share pixmap_, which a view falls back on
 * when it is given neither a pixmap nor an image. The setters only store their values and call
 * update, so painting follows later from Qt's event loop. Each handler tests events before
 * reporting, because destroyControl clears that pointer before it deletes the widget.
 */
#include "toolkit/qt/picture_widget.hpp"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

#include "toolkit/input.hpp"

namespace duoglance::toolkit::qt {

namespace {

Point pointOf(const QPointF& at) {
    return {static_cast<int>(std::floor(at.x())), static_cast<int>(std::floor(at.y()))};
}

}  // namespace

PictureWidget::PictureWidget(platform::ControlEvents& owner, QWidget* parent, Style style)
    : QWidget(parent), platform::Control(owner), stretch_(style.has(styles::stretchBitmap)) {
    setVisible(!style.has(0, styles::hidden));
    // Without tracking, Qt sends moves only while a button is held.
    setMouseTracking(true);
}

void PictureWidget::setPixmap(const QPixmap& pixmap) {
    pixmap_ = pixmap;
    update();
}

void PictureWidget::setView(const QPixmap& pixmap, const QImage& image,
                            const Placement& placement) {
    viewing_ = true;
    viewPixmap_ = pixmap;
    viewImage_ = image;
    placement_ = placement;
    update();
}

void PictureWidget::clearView() {
    viewing_ = false;
    // Dropping the view's pixmap and image ends this widget's share in their pixels; pixmap_ was
    // never touched, so the next paint shows it again.
    viewPixmap_ = QPixmap();
    viewImage_ = QImage();
    update();
}

void PictureWidget::paintEvent(QPaintEvent* event) {
    if (viewing_) {
        paintView(event->rect());
        return;
    }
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

void PictureWidget::paintView(const QRect& dirty) {
    const bool own = viewPixmap_.isNull() && viewImage_.isNull();
    const QPixmap& pixmap = own ? pixmap_ : viewPixmap_;
    const QSize source = !pixmap.isNull() ? pixmap.size() : viewImage_.size();
    const ReachingPixels pixels =
        reachingPixels({source.width(), source.height()}, placement_,
                       {dirty.x(), dirty.y(), dirty.width(), dirty.height()});
    if (pixels.empty()) {
        return;
    }
    const QRect from(pixels.left, pixels.top, pixels.right - pixels.left,
                     pixels.bottom - pixels.top);
    // The target keeps its fractions so that the placement is not rounded: 3 source pixels at 2.5
    // to the pixel cover 7.5 widget pixels.
    const QRectF to(pixels.x(pixels.left), pixels.y(pixels.top), from.width() * pixels.perX,
                    from.height() * pixels.perY);
    QPainter painter(this);
    // Whole source pixels are drawn, so the target may reach past the dirty rectangle; the clip
    // holds it there.
    painter.setClipRect(dirty);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, placement_.smooth);
    if (!pixmap.isNull()) {
        painter.drawPixmap(to, pixmap, QRectF(from));
    } else {
        painter.drawImage(to, viewImage_, QRectF(from));
    }
}

void PictureWidget::mouseMoveEvent(QMouseEvent* event) {
    if (events != nullptr) {
        events->pointerChanged({PointerEvent::Kind::moved, pointOf(event->position()), 0.0});
    }
    QWidget::mouseMoveEvent(event);
}

void PictureWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && events != nullptr) {
        events->pointerChanged({PointerEvent::Kind::pressed, pointOf(event->position()), 0.0});
    }
    // QWidget's own handler ignores the press, so Qt goes on to offer it to the parent, whichever
    // button it was.
    QWidget::mousePressEvent(event);
}

void PictureWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && events != nullptr) {
        events->pointerChanged({PointerEvent::Kind::released, pointOf(event->position()), 0.0});
    }
    QWidget::mouseReleaseEvent(event);
}

void PictureWidget::wheelEvent(QWheelEvent* event) {
    // Windows' unit: 120 to the notch, which Qt keeps.
    const double steps = event->angleDelta().y() / 120.0;
    // A purely horizontal turn has a y of 0 and is left to the base class; a fine-grained wheel
    // gives fractions, such as 60 / 120 = 0.5.
    if (events != nullptr && steps != 0.0) {
        events->pointerChanged({PointerEvent::Kind::wheel, pointOf(event->position()), steps});
        event->accept();
        return;
    }
    QWidget::wheelEvent(event);
}

void PictureWidget::leaveEvent(QEvent* event) {
    if (events != nullptr) {
        events->pointerChanged({PointerEvent::Kind::left, {}, 0.0});
    }
    QWidget::leaveEvent(event);
}

}  // namespace duoglance::toolkit::qt
