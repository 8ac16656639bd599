#include "toolkit/bitmap.hpp"

#include "toolkit/platform.hpp"

namespace duoglance::toolkit {

Bitmap readBitmap(const std::string& path) {
    const platform::Operations& platform = platform::operations();
    std::shared_ptr<const platform::Bitmap> native = platform.readBitmap(path);
    const Size size = platform.bitmapSize(*native);
    return Bitmap(std::move(native), size);
}

}  // namespace duoglance::toolkit
