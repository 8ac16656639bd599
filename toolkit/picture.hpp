// A picture control: shows one bitmap stretched or shrunk to the control's own size.
#pragma once

#include <QPixmap>
#include <QWidget>

#include <string>

#include "toolkit/style.hpp"

namespace duoglance::toolkit {

class Picture : public QWidget {
public:
    Picture(QWidget* parent, Style style);

    // Shows bitmap from now on, in place of any earlier one.
    void setBitmap(const QPixmap& bitmap);
    const QPixmap& bitmap() const { return bitmap_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap bitmap_;
    bool stretch_;
};

// A bitmap decoded from the image file at path; the file is read whole and closed at once.
// Throws wBitmapError when it cannot be read or decoded.
QPixmap readBitmap(const std::string& path);

}  // namespace duoglance::toolkit
