// The picture control as a widget that paints its pixmap, stretched to the widget (smoothly)
// or pixel for pixel, as its style says.
#pragma once

#include <QPixmap>
#include <QWidget>

#include "toolkit/qt/control.hpp"
#include "toolkit/style.hpp"

namespace duoglance::toolkit::qt {

class PictureWidget final : public QWidget, public platform::Control {
public:
    PictureWidget(platform::ControlEvents& owner, QWidget* parent, Style style);

    QWidget& widget() override { return *this; }

    void setPixmap(const QPixmap& pixmap);
    const QPixmap& pixmap() const { return pixmap_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap pixmap_;
    bool stretch_;
};

}  // namespace duoglance::toolkit::qt
