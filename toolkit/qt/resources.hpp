// Fonts, bitmaps and icons of the Qt backend: Qt's own values, shared read-only by the neutral
// Font, Bitmap and Icon.
#pragma once

#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <cstdint>
#include <memory>
#include <string>

#include "toolkit/geometry.hpp"

namespace duoglance::toolkit::platform {

struct Font {
    QFont font;
};

// A bitmap read from a file is a pixmap; one made of the program's pixels is an image over
// those pixels (the other member is null).
struct Bitmap {
    QPixmap pixmap;
    QImage image;
};

struct Icon {
    QIcon icon;
};

}  // namespace duoglance::toolkit::platform

namespace duoglance::toolkit::qt {

// Arguments already checked by the neutral makeFont.
std::shared_ptr<const platform::Font> makeFont(double pointSize, int weight, bool underline);
// Null, with why set, when the file cannot be read or decoded.
std::shared_ptr<const platform::Bitmap> readBitmap(const std::string& path, std::string& why);
Size bitmapSize(const platform::Bitmap& bitmap);
std::shared_ptr<const platform::Bitmap> bitmapOfPixels(
    Size size, const std::shared_ptr<const std::uint8_t>& rgba);
// The first .ico file under the resources' /icons folder (see duoglance_add_program_icon), by
// name. Throws wIconError.
std::shared_ptr<const platform::Icon> loadProgramIcon();

}  // namespace duoglance::toolkit::qt
