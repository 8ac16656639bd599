// Plain values of the toolkit's interface, in pixels: sizes, points and rectangles.
//
// A toolkit pixel is a pixel at 96 dots per inch: on a monitor scaled to 150 % or 200 % the
// backend shows each as 1.5 or 2 device pixels (Control::pixelRatio), so that the window code
// states every size once and the window keeps its look at any scale. Qt scales this way itself;
// the Win32 backend converts at each call.
//
// Points and rectangles of a child control are relative to its parent's client area, the points
// of an event relative to the control itself. Nothing here checks signs: a rectangle the layout
// squeezes below nothing has a width or height of zero or less.
#pragma once

namespace duoglance::toolkit {

struct Size {
    int width = 0;
    int height = 0;

    friend bool operator==(const Size&, const Size&) = default;
};

struct Point {
    int x = 0;
    int y = 0;

    friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    Size size() const noexcept { return {width, height}; }
    // Whether at, in the rectangle's own coordinates (0, 0 at its top-left corner), lies inside.
    bool containsLocal(Point at) const noexcept {
        return at.x >= 0 && at.y >= 0 && at.x < width && at.y < height;
    }

    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace duoglance::toolkit
