// Where a picture control draws a view of its bitmap, and which of the bitmap's pixels that puts
// in a part of the control.
#pragma once

#include <algorithm>
#include <cmath>

#include "toolkit/geometry.hpp"

namespace duoglance::toolkit {

// The bitmap's whole rectangle mapped onto the control, in the control's pixels: it may reach
// past the control's edges (only what falls inside is drawn) or leave part of the control empty.
struct Placement {
    double left = 0.0;
    double top = 0.0;
    double width = 0.0;
    double height = 0.0;
    bool smooth = true;  // filtered when scaled; false draws every bitmap pixel as a sharp block

    friend bool operator==(const Placement&, const Placement&) = default;
};

// The bitmap pixels that reach an area of the control: whole ones, columns [left, right) and
// rows [top, bottom), the column c starting at x(c) and the row r at y(r) in the control's
// pixels. Drawing only these keeps a large picture zoomed in as cheap as what the control
// shows of it.
struct ReachingPixels {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    double originX = 0.0;  // the placement's left and top edges
    double originY = 0.0;
    double perX = 0.0;  // control pixels per bitmap pixel
    double perY = 0.0;

    bool empty() const noexcept { return right <= left || bottom <= top; }
    double x(int column) const noexcept { return originX + column * perX; }
    double y(int row) const noexcept { return originY + row * perY; }
};

// The pixels of a bitmap of bitmapSize placed at placement that fall inside area (a rectangle in
// the control's pixels: the part to paint, or the whole control); empty when there are none, for
// an empty bitmap and for a placement of no width or height. Inline: the backends draw with it,
// and they are linked after the toolkit's neutral part.
inline ReachingPixels reachingPixels(Size bitmapSize, const Placement& placement,
                                     const Rect& area) {
    ReachingPixels pixels;
    if (bitmapSize.width <= 0 || bitmapSize.height <= 0 || placement.width <= 0.0 ||
        placement.height <= 0.0 || area.width <= 0 || area.height <= 0) {
        return pixels;
    }
    const double placeRight = placement.left + placement.width;
    const double placeBottom = placement.top + placement.height;
    const double areaLeft = area.left;
    const double areaTop = area.top;
    const double areaRight = areaLeft + area.width;
    const double areaBottom = areaTop + area.height;
    if (areaLeft >= placeRight || placement.left >= areaRight || areaTop >= placeBottom ||
        placement.top >= areaBottom) {
        return pixels;
    }
    // The visible part's far edges as its near edge plus its extent, the way a floating-point
    // rectangle keeps them, so that the Qt backend's painting stays what it was.
    const double visibleLeft = std::max(placement.left, areaLeft);
    const double visibleTop = std::max(placement.top, areaTop);
    const double visibleRight = visibleLeft + (std::min(placeRight, areaRight) - visibleLeft);
    const double visibleBottom = visibleTop + (std::min(placeBottom, areaBottom) - visibleTop);
    pixels.originX = placement.left;
    pixels.originY = placement.top;
    pixels.perX = placement.width / bitmapSize.width;
    pixels.perY = placement.height / bitmapSize.height;
    pixels.left =
        std::max(0, static_cast<int>(std::floor((visibleLeft - placement.left) / pixels.perX)));
    pixels.top =
        std::max(0, static_cast<int>(std::floor((visibleTop - placement.top) / pixels.perY)));
    pixels.right =
        std::min(bitmapSize.width,
                 static_cast<int>(std::ceil((visibleRight - placement.left) / pixels.perX)));
    pixels.bottom =
        std::min(bitmapSize.height,
                 static_cast<int>(std::ceil((visibleBottom - placement.top) / pixels.perY)));
    return pixels;
}

}  // namespace duoglance::toolkit
