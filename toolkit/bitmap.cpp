/*
 * Has the platform make a native bitmap from an image file or from RGBA pixels, and wraps it with
 * its size. The platform answers a failure with null, which becomes wBitmapError here, so neither
 * function returns a null Bitmap.
 */
#include "toolkit/bitmap.hpp"

#include <string>

#include "toolkit/platform.hpp"
#include "toolkit/toolkit_errors.hpp"

namespace duoglance::toolkit {

namespace {

constexpr const char* kBitmapFailure = "wBitmap creation failed: ";

}  // namespace

Bitmap readBitmap(const std::string& path) {
    const platform::Operations& platform = platform::operations();
    std::string why;
    std::shared_ptr<const platform::Bitmap> native = platform.readBitmap(path, why);
    if (native == nullptr) {
        throw wBitmapError(kBitmapFailure + why);
    }
    // Asked for before the return, whose move leaves native empty.
    const Size size = platform.bitmapSize(*native);
    return Bitmap(std::move(native), size);
}

Bitmap bitmapOfPixels(Size size, const std::shared_ptr<const std::uint8_t>& rgba) {
    // The length of rgba cannot be checked here: 3 x 2 pixels need 24 bytes.
    if (size.width <= 0 || size.height <= 0 || rgba == nullptr) {
        throw wBitmapError(std::string(kBitmapFailure) + "no pixels");
    }
    std::shared_ptr<const platform::Bitmap> native =
        platform::operations().bitmapOfPixels(size, rgba);
    if (native == nullptr) {
        throw wBitmapError(kBitmapFailure + std::to_string(size.width) + " x " +
                           std::to_string(size.height) + " pixels");
    }
    return Bitmap(std::move(native), size);
}

}  // namespace duoglance::toolkit
