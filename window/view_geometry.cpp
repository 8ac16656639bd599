/*
 * Works out where a picture is drawn in its control, maps points between the two, and derives the
 * next view when the user zooms or pans or the control changes. Views are passed in and returned
 * as values, so no state is shared. The scale helpers and drawnRect reduce the stretched,
 * letterboxed and placed cases to one scale per axis and one rectangle, on which both point
 * mappings rest. New scales, moves and sizes of a placed view pass through held, which applies the
 * edge rule last.
 */
#include "window/view_geometry.hpp"

#include <algorithm>
#include <cmath>

namespace duoglance {

namespace {

// An image without width counts as scale 1.0, since dividing by zero would put infinity or NaN
// into the rectangle.
double stretchX(const ViewGeometry& view) {
    return view.imageWidth > 0 ? static_cast<double>(view.controlWidth) / view.imageWidth : 1.0;
}

double stretchY(const ViewGeometry& view) {
    return view.imageHeight > 0 ? static_cast<double>(view.controlHeight) / view.imageHeight : 1.0;
}

double scaleX(const ViewGeometry& view) {
    if (!view.fitted) {
        return view.scale;
    }
    return view.letterboxed ? std::min(stretchX(view), stretchY(view)) : stretchX(view);
}

double scaleY(const ViewGeometry& view) {
    if (!view.fitted) {
        return view.scale;
    }
    return view.letterboxed ? std::min(stretchX(view), stretchY(view)) : stretchY(view);
}

// One axis: a picture longer than the control covers it, a shorter one stays inside it.
double heldAgainstEdges(double start, double length, int control) {
    // Negative when the picture is longer. With control 100 and length 300 room is -200, so a
    // start of 30 becomes 0 and one of -250 becomes -200. The sign picks the order of the bounds,
    // as std::clamp needs the lower one first.
    const double room = control - length;
    return room < 0.0 ? std::clamp(start, room, 0.0) : std::clamp(start, 0.0, room);
}

// One axis on a scaled monitor: the start on the nearest device pixel that keeps it held.
double onDevicePixel(double start, double length, int control, double ratio) {
    const double room = control - length;
    // Both bounds round inwards, so that snapping cannot undo the hold. With control 100, length
    // 33 and ratio 1.5, high is floor(100.5) = 100; a start of 67 rounds to 101 and is brought
    // back to 100, or 66.67 control pixels.
    const double low = std::ceil(std::min(room, 0.0) * ratio);
    const double high = std::floor(std::max(room, 0.0) * ratio);
    return std::clamp(std::round(start * ratio), low, high) / ratio;
}

ViewGeometry held(ViewGeometry view) {
    const double width = view.imageWidth * view.scale;
    const double height = view.imageHeight * view.scale;
    view.left = heldAgainstEdges(view.left, width, view.controlWidth);
    view.top = heldAgainstEdges(view.top, height, view.controlHeight);
    // At 96 dots per inch the corner stays where the arithmetic put it, as the drawing has it.
    if (view.pixelRatio != 1.0) {
        view.left = onDevicePixel(view.left, width, view.controlWidth, view.pixelRatio);
        view.top = onDevicePixel(view.top, height, view.controlHeight, view.pixelRatio);
    }
    return view;
}

// The placed view that shows what view shows around the control point at with scale. A
// control or an image without pixels has no point to zoom around: the view stays as it is.
ViewGeometry placedAt(const ViewGeometry& view, ViewPoint at, double scale) {
    if (view.controlWidth <= 0 || view.controlHeight <= 0 || view.imageWidth <= 0 ||
        view.imageHeight <= 0) {
        return view;
    }
    // Read from the old view, before scale and corner change. At scale 1 with left 0, control x 50
    // is image x 50; at scale 2 left becomes 50 - 100 = -50, which keeps that point in place
    // unless held has to move it.
    const ViewPoint image = imagePointAt(view, at);
    ViewGeometry placed = view;
    placed.fitted = false;
    placed.scale = scale;
    placed.left = at.x - image.x * scale;
    placed.top = at.y - image.y * scale;
    return held(placed);
}

}  // namespace

ViewGeometry fittedGeometry(int imageWidth, int imageHeight, int controlWidth, int controlHeight) {
    ViewGeometry view;
    view.imageWidth = imageWidth;
    view.imageHeight = imageHeight;
    view.controlWidth = controlWidth;
    view.controlHeight = controlHeight;
    return view;
}

ViewGeometry letterboxed(const ViewGeometry& view) {
    ViewGeometry boxed = view;
    boxed.letterboxed = true;
    return boxed;
}

ViewGeometry withPixelRatio(const ViewGeometry& view, double pixelRatio) {
    ViewGeometry moved = view;
    moved.pixelRatio = pixelRatio;
    // A fitted view is drawn without left and top, so only a placed one needs its corner snapped
    // anew.
    return moved.fitted ? moved : held(moved);
}

double deviceScale(const ViewGeometry& view) {
    // For a stretched view the smaller axis is the scale at which the whole image fits: 100 x 100
    // in a 200 x 50 control gives 0.5, not 2.
    return std::min(scaleX(view), scaleY(view)) * view.pixelRatio;
}

ViewRect drawnRect(const ViewGeometry& view) {
    if (view.fitted && view.letterboxed) {
        const double width = view.imageWidth * scaleX(view);
        const double height = view.imageHeight * scaleY(view);
        return {(view.controlWidth - width) / 2.0, (view.controlHeight - height) / 2.0, width,
                height};
    }
    if (view.fitted) {
        return {0.0, 0.0, static_cast<double>(view.controlWidth),
                static_cast<double>(view.controlHeight)};
    }
    return {view.left, view.top, view.imageWidth * view.scale, view.imageHeight * view.scale};
}

ViewPoint imagePointAt(const ViewGeometry& view, ViewPoint at) {
    const ViewRect drawn = drawnRect(view);
    return {(at.x - drawn.left) / scaleX(view), (at.y - drawn.top) / scaleY(view)};
}

ViewPoint controlPointOf(const ViewGeometry& view, ViewPoint image) {
    const ViewRect drawn = drawnRect(view);
    return {drawn.left + image.x * scaleX(view), drawn.top + image.y * scaleY(view)};
}

std::optional<ImagePixel> pixelAt(const ViewGeometry& view, ViewPoint at) {
    const ViewPoint image = imagePointAt(view, at);
    // Floor, not a plain cast, which would turn -0.3 into 0 and report a pixel for a point just
    // outside the image.
    const double x = std::floor(image.x);
    const double y = std::floor(image.y);
    // A fitted view in a control of zero width has scale 0, and the division in imagePointAt then
    // yields infinity or NaN. Neither may reach the casts to int below.
    if (!std::isfinite(x) || !std::isfinite(y) || x < 0.0 || y < 0.0 || x >= view.imageWidth ||
        y >= view.imageHeight) {
        return std::nullopt;
    }
    return ImagePixel{static_cast<int>(x), static_cast<int>(y)};
}

bool drawnSmooth(const ViewGeometry& view) {
    return deviceScale(view) < kSharpFrom;
}

ViewGeometry zoomedAt(const ViewGeometry& view, ViewPoint at, double factor) {
    const double from = deviceScale(view);
    // The limits apply to device pixels, while the stored scale is in control pixels. At ratio 2
    // and scale 1, from is 2; a factor of 1.25 makes it 2.5, stored as 1.25.
    return placedAt(view, at, std::clamp(from * factor, kMinZoom, kMaxZoom) / view.pixelRatio);
}

ViewGeometry pixelForPixel(const ViewGeometry& view) {
    return placedAt(view, {view.controlWidth / 2.0, view.controlHeight / 2.0},
                    1.0 / view.pixelRatio);
}

ViewGeometry fitted(const ViewGeometry& view) {
    ViewGeometry fit =
        fittedGeometry(view.imageWidth, view.imageHeight, view.controlWidth, view.controlHeight);
    fit.letterboxed = view.letterboxed;
    return fit;
}

ViewGeometry panned(const ViewGeometry& view, double dx, double dy) {
    // Changing the unused corner of a fitted view would make two views that draw alike compare
    // unequal.
    if (view.fitted) {
        return view;
    }
    ViewGeometry moved = view;
    moved.left += dx;
    moved.top += dy;
    return held(moved);
}

ViewGeometry resizedControl(const ViewGeometry& view, int controlWidth, int controlHeight) {
    ViewGeometry resized = view;
    resized.controlWidth = controlWidth;
    resized.controlHeight = controlHeight;
    // The corner may break the edge rule in the new size: a picture 300 long at left -200 in a
    // control of 100 moves to -50 when the control grows to 250.
    return resized.fitted ? resized : held(resized);
}

}  // namespace duoglance
