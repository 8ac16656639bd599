// For tests only: the null backend's record and its playback. The neutral toolkit and the
// window's logic run on it without a display: each platform call is recorded and leaves its
// value in the control, and the tests play the events a user would cause (clicks, keys, drags
// and drops, resizes) as the real backends report them. Nothing here is the program's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/geometry.hpp"
#include "toolkit/input.hpp"
#include "toolkit/picture_placement.hpp"

namespace duoglance::toolkit {

class Control;
class Frame;

namespace null {

// The platform calls the backend records (null_platform.cpp) since the last reset, one line each:
// the operation and the kind of its control ("setText status bar", "showErrorBox text box",
// "readBitmap").
const std::vector<std::string>& calls();
// Forgets the calls and every answer and effect below (clipboard, links, error boxes, screen).
void reset();

// What the system would answer.
void setScreenSize(Size size);
void setPixelRatio(double ratio);  // of every control: a monitor at ratio x 96 dots per inch
void refuseBitmaps(bool refuse);   // bitmapOfPixels cannot make one
void answerFileDialog(std::vector<std::string> paths);  // the next one; none is a cancel

// What the program did to the system.
const std::string& clipboard();
const std::vector<std::string>& openedLinks();
// The platform's own error boxes, each "caption: text".
const std::vector<std::string>& errorBoxes();

// Events, reported as the real backends report them, errors and all.
// The left button down and up again at the control's point at; true when the control took both.
bool click(Control& control, Point at = {1, 1});
void pointerEnters(Control& control);
void pointerLeaves(Control& control);
void pointer(Control& picture, const PointerEvent& event);
// A key down or up while the frame is active: true when the frame took it.
bool key(Frame& frame, const KeyEvent& event);
// A drag of paths over control, then dropped there: delivered whatever the drag-enter chose, as
// a platform may. The effect the drag-enter chose, kDropNone for a control that takes no drops.
std::uint32_t dragAndDrop(Control& control, const std::vector<std::string>& paths);
// The user gives the frame a new outer size; its panel hears of it.
void resize(Frame& frame, Size outer);

// What a control shows.
bool acceptsDrops(Control& control);
std::string partText(Control& statusBar, int part);
Size bitmapSize(Control& picture);  // of its own bitmap; 0 x 0 for none
bool hasView(Control& picture);
Placement viewPlacement(Control& picture);

}  // namespace null
}  // namespace duoglance::toolkit
