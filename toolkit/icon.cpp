#include "toolkit/icon.hpp"

#include <QImageReader>
#include <QPixmap>

#include "toolkit/toolkit_errors.hpp"

namespace duoglance::toolkit {

QIcon loadIconGroup(const QString& resource) {
    QImageReader reader(resource);
    QIcon icon;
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
    if (icon.isNull()) {
        throw wIconError("wIcon creation failed");
    }
    return icon;
}

}  // namespace duoglance::toolkit
