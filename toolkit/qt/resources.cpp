#include "toolkit/qt/resources.hpp"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>

#include "toolkit/toolkit_errors.hpp"

namespace duoglance::toolkit::qt {

std::shared_ptr<const platform::Font> makeFont(double pointSize, int weight, bool underline) {
    QFont font = QApplication::font();
    // The window's fixed sizes (410 x 320, the row of links, the help text's lines) hold for a
    // face of Arial's widths, as the Windows dialog faces have. DejaVu Sans, the usual Linux
    // default, is an eighth wider: it cut the visit label short and wrapped the help text.
    // Liberation Sans has Arial's widths; where neither is installed, the desktop's face serves.
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), font.family()});
    font.setPointSizeF(pointSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setUnderline(underline);
    font.setItalic(false);
    font.setStrikeOut(false);
    return std::make_shared<const platform::Font>(platform::Font{font});
}

std::shared_ptr<const platform::Bitmap> readBitmap(const std::string& path, std::string& why) {
    // Reading the bytes first keeps the file closed while the picture is shown, so that the
    // next comparison of the same pair can replace it.
    QFile file(QFile::decodeName(QByteArray::fromStdString(path)));
    if (!file.open(QIODevice::ReadOnly)) {
        why = "cannot open " + path;
        return nullptr;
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
        why = reader.errorString().toStdString() + ": " + path;
        return nullptr;
    }
    return std::make_shared<const platform::Bitmap>(
        platform::Bitmap{QPixmap::fromImage(image), QImage()});
}

Size bitmapSize(const platform::Bitmap& bitmap) {
    const QSize size = bitmap.pixmap.isNull() ? bitmap.image.size() : bitmap.pixmap.size();
    return {size.width(), size.height()};
}

std::shared_ptr<const platform::Bitmap> bitmapOfPixels(
    Size size, const std::shared_ptr<const std::uint8_t>& rgba) {
    // The image reads the caller's pixels where they are (Qt draws RGBA bytes as they come) and
    // holds them through the shared pointer, which its clean-up lets go of.
    auto* holder = new std::shared_ptr<const std::uint8_t>(rgba);
    QImage image(
        holder->get(), size.width, size.height, static_cast<qsizetype>(size.width) * 4,
        QImage::Format_RGBA8888,
        [](void* held) { delete static_cast<std::shared_ptr<const std::uint8_t>*>(held); }, holder);
    if (image.isNull()) {
        delete holder;
        return nullptr;
    }
    return std::make_shared<const platform::Bitmap>(platform::Bitmap{QPixmap(), image});
}

std::shared_ptr<const platform::Icon> loadProgramIcon() {
    const QDir folder(QStringLiteral(":/icons"));
    const QStringList groups = folder.entryList({QStringLiteral("*.ico")}, QDir::Files, QDir::Name);
    QIcon icon;
    if (!groups.isEmpty()) {
        QImageReader reader(folder.filePath(groups.first()));
        const int count = reader.imageCount();
        for (int k = 0; k < count; ++k) {
            if (!reader.jumpToImage(k)) {
                break;
            }
            const QImage image = reader.read();
            if (!image.isNull()) {
                icon.addPixmap(QPixmap::fromImage(image));
            }
        }
    }
    if (icon.isNull()) {
        throw wIconError("wIcon creation failed");
    }
    return std::make_shared<const platform::Icon>(platform::Icon{icon});
}

}  // namespace duoglance::toolkit::qt
