#include "toolkit/picture.hpp"

#include "toolkit/platform.hpp"

namespace duoglance::toolkit {

Picture::Picture(Control* parent, Style style) : Control(parent) {
    create(platform::ControlKind::picture, {}, style);
}

void Picture::setBitmap(const Bitmap& bitmap) {
    bitmap_ = bitmap;
    platform::operations().setBitmap(*native(), bitmap_.native());
}

}  // namespace duoglance::toolkit
