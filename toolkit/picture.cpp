#include "toolkit/picture.hpp"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>

#include "toolkit/toolkit_errors.hpp"

namespace duoglance::toolkit {

Picture::Picture(QWidget* parent, Style style)
    : QWidget(parent), stretch_(style.has(styles::stretchBitmap)) {
    setVisible(!style.has(0, styles::hidden));
}

void Picture::setBitmap(const QPixmap& bitmap) {
    bitmap_ = bitmap;
    update();
}

void Picture::paintEvent(QPaintEvent*) {
    if (bitmap_.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (stretch_) {
        painter.drawPixmap(rect(), bitmap_);
    } else {
        painter.drawPixmap(0, 0, bitmap_);
    }
}

QPixmap readBitmap(const std::string& path) {
    // Reading the bytes first keeps the file closed while the picture is shown, so that the
    // next comparison of the same pair can replace it.
    QFile file(QFile::decodeName(QByteArray::fromStdString(path)));
    if (!file.open(QIODevice::ReadOnly)) {
        throw wBitmapError("wBitmap creation failed: cannot open " + path);
    }
    QByteArray bytes = file.readAll();
    file.close();
    QBuffer buffer(&bytes);
    // Qt refuses pictures over 128 MiB decoded (about 33 megapixels) by default; the difference
    // of two large photos is larger than that, and the images it came from were already held.
    QImageReader::setAllocationLimit(0);
    QImageReader reader(&buffer);
    const QImage image = reader.read();
    if (image.isNull()) {
        throw wBitmapError("wBitmap creation failed: " + reader.errorString().toStdString() + ": " +
                           path);
    }
    return QPixmap::fromImage(image);
}

}  // namespace duoglance::toolkit
