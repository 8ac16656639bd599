// The picture control as a widget that paints its pixmap, stretched to the widget (smoothly)
// or pixel for pixel, as its style says; or, while a view is set, a pixmap or image placed where
// the neutral control says, only the part that falls inside the widget being drawn. It reports
// the pointer's moves (it tracks the mouse), left presses and releases, wheel turns and leaving.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "toolkit/picture_placement.hpp"
#include "toolkit/qt/control.hpp"
#include "toolkit/style.hpp"

namespace duoglance::toolkit::qt {

class PictureWidget final : public QWidget, public platform::Control {
public:
    PictureWidget(platform::ControlEvents& owner, QWidget* parent, Style style);

    QWidget& widget() override { return *this; }

    void setPixmap(const QPixmap& pixmap);
    const QPixmap& pixmap() const { return pixmap_; }

    // Null pixmap and image: the widget's own pixmap. Both are shared, not copied.
    void setView(const QPixmap& pixmap, const QImage& image, const Placement& placement);
    void clearView();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void paintView(const QRect& dirty);

    QPixmap pixmap_;
    bool stretch_;
    bool viewing_ = false;
    QPixmap viewPixmap_;
    QImage viewImage_;
    Placement placement_;
};

}  // namespace duoglance::toolkit::qt
