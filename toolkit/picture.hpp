// A picture control: shows one bitmap, stretched or shrunk to the control's own size when its
// style has stretchBitmap, otherwise pixel for pixel from its top-left corner.
//
// A view replaces that for as long as it is set: a bitmap (the control's own or another) drawn
// at a placement the program chooses, for zooming and panning. The pointer's moves, presses,
// releases and wheel turns over the control go to the pointer handler, whose errors go to the
// error box.
#pragma once

#include <functional>

#include "toolkit/bitmap.hpp"
#include "toolkit/control.hpp"
#include "toolkit/input.hpp"
#include "toolkit/picture_placement.hpp"
#include "toolkit/style.hpp"

namespace duoglance::toolkit {

class Picture : public Control {
public:
    Picture(Control* parent, Style style);

    // Shows bitmap from now on, in place of any earlier one; a null bitmap shows nothing.
    void setBitmap(const Bitmap& bitmap);
    const Bitmap& bitmap() const { return bitmap_; }

    // Draws bitmap, or the control's own bitmap when bitmap is null, at placement, until the
    // next setView or clearView. The view keeps its bitmap alive.
    void setView(const Bitmap& bitmap, const Placement& placement);
    // Back to the control's own bitmap as the style says.
    void clearView();
    bool hasView() const { return viewing_; }
    const Bitmap& viewBitmap() const { return view_; }
    const Placement& placement() const { return placement_; }

    void onPointer(std::function<void(const PointerEvent&)> handler) {
        pointer_ = std::move(handler);
    }

private:
    void pointerChanged(const PointerEvent& event) override;

    Bitmap bitmap_;
    Bitmap view_;
    Placement placement_;
    bool viewing_ = false;
    std::function<void(const PointerEvent&)> pointer_;
};

}  // namespace duoglance::toolkit
