/*
 * Pairs a native platform bitmap with its size, from an image file or from pixels in memory.
 */
#include "toolkit/bitmap.hpp"

#include "toolkit/platform.hpp"
#include "toolkit/toolkit_errors.hpp"

namespace duoglance::toolkit {

Bitmap readBitmap(const std::string& path) {
    const platform::Operations& platform = platform::operations();
    std::shared_ptr<const platform::Bitmap> native = platform.readBitmap(path);
    // Must come before the return, where std::move leaves native null.
    const Size size = platform.bitmapSize(*native);
    return Bitmap(std::move(native), size);
}

Bitmap bitmapOfPixels(Size size, std::shared_ptr<const std::uint8_t> rgba) {
    // A 0 x 5 size throws here, before the platform is called.
    if (size.width <= 0 || size.height <= 0 || rgba == nullptr) {
        throw wBitmapError("wBitmap creation failed: no pixels");
    }
    return Bitmap(platform::operations().bitmapOfPixels(size, std::move(rgba)), size);
}

}  // namespace duoglance::toolkit
