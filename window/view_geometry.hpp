// Where a picture lies in its control when the user zooms and pans: plain arithmetic, with no
// toolkit, so that it can be checked on its own.
//
// A view is either fitted (the picture stretched to the whole control, as a drop shows the
// difference, each axis on its own; or, letterboxed, at the one scale that fits it on both axes,
// centred, its aspect ratio kept) or placed: one scale for both axes (control pixels per image
// pixel) and the control point where the image's top-left corner lies. Zooming keeps the image
// point under the pointer where it is; the picture is then held against the control's edges: one
// larger than the control covers it (no empty strip along an edge), one smaller stays wholly
// inside. Coordinates are in control pixels, fractions allowed; pixel (x, y) of the image covers
// [x, x + 1) x [y, y + 1) in image coordinates.
//
// A control pixel is a toolkit pixel, shown as pixelRatio device pixels on a scaled monitor.
// What the user sees as a scale is in device pixels: 100 % (pixelForPixel) puts one image pixel
// on one device pixel, the zoom limits and the sharp blocks count device pixels, and on a scaled
// monitor a placed picture's corner stays on a device pixel, so that 100 % is never filtered.
#pragma once

#include <optional>

namespace duoglance {

inline constexpr double kZoomStep = 1.25;     // per wheel notch or + / - press
inline constexpr double kMinZoom = 1.0 / 32;  // device pixels per image pixel
inline constexpr double kMaxZoom = 64.0;
inline constexpr double kSharpFrom = 2.0;  // from this scale on, pixels are drawn as blocks

struct ViewGeometry {
    int imageWidth = 0;
    int imageHeight = 0;
    int controlWidth = 0;
    int controlHeight = 0;
    bool fitted = true;
    bool letterboxed = false;  // when fitted: one scale for both axes, centred
    double scale = 1.0;        // when placed: control pixels per image pixel
    double left = 0.0;         // when placed: where the image's left edge lies in the control
    double top = 0.0;
    double pixelRatio = 1.0;  // device pixels per control pixel

    friend bool operator==(const ViewGeometry&, const ViewGeometry&) = default;
};

struct ViewPoint {
    double x = 0.0;
    double y = 0.0;
};

struct ViewRect {
    double left = 0.0;
    double top = 0.0;
    double width = 0.0;
    double height = 0.0;
};

struct ImagePixel {
    int x = 0;
    int y = 0;

    friend bool operator==(const ImagePixel&, const ImagePixel&) = default;
};

// The fitted view of an image in a control, stretched.
ViewGeometry fittedGeometry(int imageWidth, int imageHeight, int controlWidth, int controlHeight);
// The same view with every fitted view from it on letterboxed.
ViewGeometry letterboxed(const ViewGeometry& view);
// The same view on a monitor of another pixel ratio (device pixels per control pixel, above 0).
ViewGeometry withPixelRatio(const ViewGeometry& view, double pixelRatio);
// Device pixels per image pixel (the smaller axis when fitted): 1 at 100 %.
double deviceScale(const ViewGeometry& view);

// The image's whole rectangle in control pixels.
ViewRect drawnRect(const ViewGeometry& view);
// The image point under a control point, and back.
ViewPoint imagePointAt(const ViewGeometry& view, ViewPoint at);
ViewPoint controlPointOf(const ViewGeometry& view, ViewPoint image);
// The image pixel under a control point; none outside the image.
std::optional<ImagePixel> pixelAt(const ViewGeometry& view, ViewPoint at);
// True below kSharpFrom device pixels per image pixel (the smaller axis when fitted).
bool drawnSmooth(const ViewGeometry& view);

// Scaled by factor about the control point at (a fitted view starts from the scale that fits
// the whole image on both axes), within kMinZoom to kMaxZoom, held against the edges.
ViewGeometry zoomedAt(const ViewGeometry& view, ViewPoint at, double factor);
// One device pixel per image pixel, keeping the image point at the control's centre there.
ViewGeometry pixelForPixel(const ViewGeometry& view);
// Fitted again, letterboxed when view was.
ViewGeometry fitted(const ViewGeometry& view);
// Moved by dx, dy control pixels, held against the edges; a fitted view does not move.
ViewGeometry panned(const ViewGeometry& view, double dx, double dy);
// The same view in a control of a new size: fitted stays fitted, a placed one keeps its scale
// and corner, held against the new edges.
ViewGeometry resizedControl(const ViewGeometry& view, int controlWidth, int controlHeight);

}  // namespace duoglance
