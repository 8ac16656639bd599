/*
 * Keeps the control's own bitmap and an optional view side by side and tells the platform of each
 * change. Setting or clearing a view leaves bitmap_ untouched.
 */
#include "toolkit/picture.hpp"

#include "toolkit/error_box.hpp"
#include "toolkit/platform.hpp"

namespace duoglance::toolkit {

Picture::Picture(Control* parent, Style style) : Control(parent) {
    create(platform::ControlKind::picture, {}, style);
}

void Picture::setBitmap(const Bitmap& bitmap) {
    bitmap_ = bitmap;
    platform::operations().setBitmap(*native(), bitmap_.native());
}

void Picture::setView(const Bitmap& bitmap, const Placement& placement) {
    view_ = bitmap;
    placement_ = placement;
    // A separate flag is needed because a view with a null bitmap is still a view, so view_ alone
    // cannot tell.
    viewing_ = true;
    platform::operations().setView(*native(), view_.native(), placement_);
}

void Picture::clearView() {
    view_ = Bitmap();
    placement_ = Placement();
    viewing_ = false;
    platform::operations().clearView(*native());
}

void Picture::pointerChanged(const PointerEvent& event) {
    if (pointer_) {
        guarded(this, [&] { pointer_(event); });
    }
}

}  // namespace duoglance::toolkit
