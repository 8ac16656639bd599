// The null backend's control and resources: plain values that hold what the neutral part set, so
// that tests can read them (null_backend.hpp). Internal to the backend.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/platform.hpp"

namespace duoglance::toolkit::platform {

struct Font {
    double pointSize = 0.0;
    int weight = 0;
    bool underline = false;
};

struct Bitmap {
    Size size;
    std::shared_ptr<const std::uint8_t> rgba;  // null for a bitmap read from a file
};

struct Icon {};

struct Control {
    Control(ControlKind what, ControlEvents& owner, Control* of)
        : kind(what), events(&owner), parent(of) {}
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    ControlKind kind;
    ControlEvents* events;  // cleared before the control is destroyed
    Control* parent;
    bool shown = false;
    Rect rectangle;  // a frame's: its outer size at the origin
    std::string text;
    std::vector<std::string> moreParts;  // a status bar's parts after the first
    std::string toolTip;
    std::shared_ptr<const Font> font;
    Colour textColour;
    int leftMargin = 0;
    int rightMargin = 0;
    std::shared_ptr<const Bitmap> bitmap;
    bool viewing = false;
    std::shared_ptr<const Bitmap> viewBitmap;
    Placement placement;
    DropEvents* drops = nullptr;  // set once drops are enabled
    Control* panel = nullptr;     // a frame's
    Control* statusBar = nullptr;
};

}  // namespace duoglance::toolkit::platform

namespace duoglance::toolkit::null {

// The fixed metrics of the null frames and texts, in pixels.
inline constexpr int kBorder = 4;         // each side of a frame
inline constexpr int kCaption = 24;       // a frame's title bar
inline constexpr int kStatusHeight = 22;  // a status bar
inline constexpr int kCharWidth = 7;      // every character of a fitted text
inline constexpr int kTextHeight = 16;

// What the backend shares between the table and the playback.
struct State {
    platform::ErrorSink escaped = nullptr;
    std::vector<std::string> calls;
    Size screen{1920, 1080};
    double pixelRatio = 1.0;  // of every control
    bool refuseBitmaps = false;
    std::vector<std::string> chosenFiles;
    std::string clipboard;
    std::vector<std::string> openedLinks;
    std::vector<std::string> errorBoxes;
};
State& state();

// Calls report with the control's events unless they are gone; what escapes goes to the sink,
// as the other backends keep it out of the system's event handling.
template <typename Report>
void reportTo(platform::Control* control, Report&& report) noexcept {
    if (control == nullptr || control->events == nullptr) {
        return;
    }
    try {
        report(*control->events);
    } catch (...) {
        if (state().escaped != nullptr) {
            state().escaped(&control->events->control(), std::current_exception());
        }
    }
}

// A frame's client area (the panel's) for its outer size, and the layout of its panel and
// status bar in it; the panel hears of a change of its size.
Size clientSizeOf(const platform::Control& frame);
void layoutFrame(platform::Control& frame);

}  // namespace duoglance::toolkit::null
