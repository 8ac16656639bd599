// Bitmaps: pictures decoded by the platform's own image codec, for a picture control to show.
//
// A Bitmap is a shared, read-only value: copies show the same pixels. A default-constructed
// Bitmap is no bitmap (isNull, size 0 x 0).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "toolkit/geometry.hpp"

namespace duoglance::toolkit {

namespace platform {
struct Bitmap;
}

class Bitmap {
public:
    Bitmap() = default;
    Bitmap(std::shared_ptr<const platform::Bitmap> native, Size size)
        : native_(std::move(native)), size_(size) {}

    bool isNull() const noexcept { return native_ == nullptr; }
    Size size() const noexcept { return size_; }
    const platform::Bitmap* native() const noexcept { return native_.get(); }

private:
    std::shared_ptr<const platform::Bitmap> native_;
    Size size_;
};

// A bitmap decoded from the image file at path (UTF-8); the file is read whole and closed at
// once, so that it can be replaced while the bitmap is shown. Throws wBitmapError when it cannot
// be read or decoded.
Bitmap readBitmap(const std::string& path);

// A bitmap that shows size.width x size.height RGBA pixels (4 bytes each, row by row, top row
// first) held by rgba, without copying them where the platform can draw them as they are: rgba
// stays alive with every copy of the bitmap and must not change. Throws wBitmapError when the
// platform cannot make it.
Bitmap bitmapOfPixels(Size size, const std::shared_ptr<const std::uint8_t>& rgba);

}  // namespace duoglance::toolkit
