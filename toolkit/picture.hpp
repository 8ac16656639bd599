// A picture control: shows one bitmap, stretched or shrunk to the control's own size when its
// style has stretchBitmap, otherwise pixel for pixel from its top-left corner.
#pragma once

#include "toolkit/bitmap.hpp"
#include "toolkit/control.hpp"
#include "toolkit/style.hpp"

namespace duoglance::toolkit {

class Picture : public Control {
public:
    Picture(Control* parent, Style style);

    // Shows bitmap from now on, in place of any earlier one; a null bitmap shows nothing.
    void setBitmap(const Bitmap& bitmap);
    const Bitmap& bitmap() const { return bitmap_; }

private:
    Bitmap bitmap_;
};

}  // namespace duoglance::toolkit
