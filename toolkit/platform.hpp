// The toolkit's one table of platform operations.
//
// The public classes (frame, panel, text box, link...) live once, in the neutral files of this
// folder: they check their arguments, keep the state every platform shares (a link's pressed and
// visited state and its colours and fonts, the error box's text, the effect a drag-enter chose)
// and call the operations below on the backend's own controls. The backend the build chose
// (toolkit/qt/, toolkit/win32/ or toolkit/null/) defines the opaque types, fills the table, and
// reports its events through platform_events.hpp; it makes, draws and forwards, and decides
// nothing the neutral part does.
//
// Only the toolkit's own sources include this header; the window code never does. Every
// operation runs on the message loop's thread. Operations that make something throw the
// toolkit's error kinds (wWindowError, wFontError, wIconError) when the platform cannot, except
// the bitmaps, whose failures the neutral part words; the others do not fail.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/colour.hpp"
#include "toolkit/geometry.hpp"
#include "toolkit/picture_placement.hpp"
#include "toolkit/platform_events.hpp"
#include "toolkit/style.hpp"

namespace duoglance::toolkit {

class Control;

namespace platform {

// The backend's own things, which only it can look into.
struct Control;  // a control: a widget, a window handle
struct Font;
struct Bitmap;
struct Icon;

enum class ControlKind {
    frame,       // a top-level window with a title; created hidden
    panel,       // the plain child window that fills a frame's client area
    textBox,     // a rich edit box (the style's richEdit flag) or a plain multi-line edit box
    staticText,  // a line of text, aligned by the style
    hyperlink,   // a line of text with the hand cursor, coloured and clicked as the toolkit says
    statusBar,   // a frame's status bar: one part of text, more when asked for
    picture,     // a static bitmap, stretched to the control (stretchBitmap) or pixel for pixel,
                 // or a view of a bitmap placed where the program says
};

// Where the backend sends an error that escaped an event handler (the neutral error box).
using ErrorSink = void (*)(toolkit::Control* owner, const std::exception_ptr& error) noexcept;
// Where a fatal failure of the window system during start-up is told, as one line of text;
// it ends the program.
using StartupFailureSink = void (*)(const std::string& what) noexcept;

struct Operations {
    // The application: made before any control and ended after the last one is gone.
    void (*initialise)(int& argc, char** argv, ErrorSink escaped);
    void (*terminate)() noexcept;
    int (*runMessageLoop)();  // until the last frame is closed
    void (*routeStartupFailures)(StartupFailureSink report);
    void (*restoreMessageHandling)();
    void (*setDesktopEntry)(const std::string& id);

    // Controls. parent is null for a frame, the frame for a panel or a status bar, the panel
    // for the others; the parent's native control outlives the child's. text is the frame's
    // title, the text or label of a static text or a link, and empty for the other kinds.
    // Every child is shown unless style has the hidden flag.
    Control* (*createControl)(ControlKind kind, ControlEvents& events, Control* parent,
                              const std::string& text, Style style);
    // Stops the control's reports, then destroys it; its children are already destroyed.
    void (*destroyControl)(Control* control) noexcept;
    void (*setVisible)(Control& control, bool visible);
    bool (*isVisible)(Control& control);  // shown, and every parent too
    Rect (*rectangle)(Control& control);  // of a child, within its parent's client area
    void (*setRectangle)(Control& control, const Rect& rectangle);
    // The title of a frame, the text of a static text, a link, a text box or a status bar.
    void (*setText)(Control& control, const std::string& text);
    std::string (*text)(Control& control);
    // For a text box the font is also the default format of its text, in black.
    void (*setFont)(Control& control, const Font& font);
    std::shared_ptr<const Font> (*fontOf)(Control& control);
    void (*fitToText)(Control& control);  // sized to its text in its current font
    void (*setTextColour)(Control& control, Colour colour);
    void (*setMargins)(Control& textBox, int left, int right);
    void (*setBitmap)(Control& picture, const Bitmap* bitmap);  // null: no bitmap
    // Draws bitmap (the picture's own one when null) at placement instead, until clearView.
    void (*setView)(Control& picture, const Bitmap* bitmap, const Placement& placement);
    void (*clearView)(Control& picture);
    // The text of a status bar's part 1, 2, ... (part 0 is setText's), each as wide as its text;
    // the parts up to part are made when they are not there yet.
    void (*setPartText)(Control& statusBar, int part, const std::string& text);
    std::string (*partText)(Control& statusBar, int part);  // empty for a part not made
    // The plain text, lines split at '\n', shown while the pointer rests on the control; empty
    // for none.
    void (*setToolTip)(Control& control, const std::string& text);
    std::string (*toolTip)(Control& control);
    // From now on drags over the control are reported to events.
    void (*enableDrops)(Control& control, DropEvents& events);
    // The device pixels per toolkit pixel on the monitor that shows the control: 1 at 96 dots
    // per inch, 1.5 at 144. Read anew on every call; a window moved to another monitor may
    // change it.
    double (*pixelRatio)(Control& control);

    // Frames. Sizes keep the frame's top-left corner.
    void (*setIcon)(Control& frame, const Icon& icon);
    void (*setOuterSize)(Control& frame, Size size);  // caption and borders included
    Size (*outerSize)(Control& frame);
    void (*setClientSize)(Control& frame, Size size);  // the panel's, without the status bar
    Size (*clientSize)(Control& frame);
    void (*centre)(Control& frame);  // in the screen's work area

    // Resources and services of the system.
    std::shared_ptr<const Font> (*makeFont)(double pointSize, int weight, bool underline);
    // The bitmap decoded from the file at path; null when it cannot, with why set to the reason
    // and the path ("cannot decode: a.jpg"), which the neutral part makes a wBitmapError of.
    std::shared_ptr<const Bitmap> (*readBitmap)(const std::string& path, std::string& why);
    Size (*bitmapSize)(const Bitmap& bitmap);
    // A bitmap of size.width x size.height RGBA pixels (both above zero), row by row, that it may
    // keep and read whenever it draws (rgba stays alive with the bitmap and must not change);
    // null when the platform cannot make it.
    std::shared_ptr<const Bitmap> (*bitmapOfPixels)(
        Size size, const std::shared_ptr<const std::uint8_t>& rgba);
    std::shared_ptr<const Icon> (*loadProgramIcon)();
    Size (*primaryScreenSize)();
    void (*openLink)(const std::string& target);
    // A modal box with the error icon, its text plain (never markup); owner null for none.
    void (*showErrorBox)(Control* owner, const std::string& caption, const std::string& text);
    // Plain text to the system's clipboard.
    void (*copyText)(const std::string& text);
    // A modal dialog to pick existing files matching patterns ("*.png *.jpg"); the paths as
    // UTF-8, in the dialog's order, empty when cancelled.
    std::vector<std::string> (*chooseFiles)(Control* owner, const std::string& caption,
                                            const std::string& filterName,
                                            const std::string& patterns);
};

// Every operation's name, in the table's order: a backend fills its table with
// DUOGLANCE_PLATFORM_TABLE() from functions of these names, so that the list is written once.
// clang-format off
#define DUOGLANCE_PLATFORM_OPERATIONS(OPERATION) \
    OPERATION(initialise) \
    OPERATION(terminate) \
    OPERATION(runMessageLoop) \
    OPERATION(routeStartupFailures) \
    OPERATION(restoreMessageHandling) \
    OPERATION(setDesktopEntry) \
    OPERATION(createControl) \
    OPERATION(destroyControl) \
    OPERATION(setVisible) \
    OPERATION(isVisible) \
    OPERATION(rectangle) \
    OPERATION(setRectangle) \
    OPERATION(setText) \
    OPERATION(text) \
    OPERATION(setFont) \
    OPERATION(fontOf) \
    OPERATION(fitToText) \
    OPERATION(setTextColour) \
    OPERATION(setMargins) \
    OPERATION(setBitmap) \
    OPERATION(setView) \
    OPERATION(clearView) \
    OPERATION(setPartText) \
    OPERATION(partText) \
    OPERATION(setToolTip) \
    OPERATION(toolTip) \
    OPERATION(enableDrops) \
    OPERATION(pixelRatio) \
    OPERATION(setIcon) \
    OPERATION(setOuterSize) \
    OPERATION(outerSize) \
    OPERATION(setClientSize) \
    OPERATION(clientSize) \
    OPERATION(centre) \
    OPERATION(makeFont) \
    OPERATION(readBitmap) \
    OPERATION(bitmapSize) \
    OPERATION(bitmapOfPixels) \
    OPERATION(loadProgramIcon) \
    OPERATION(primaryScreenSize) \
    OPERATION(openLink) \
    OPERATION(showErrorBox) \
    OPERATION(copyText) \
    OPERATION(chooseFiles)
// clang-format on
// A designator and a function: no parentheses can go round either.
// NOLINTNEXTLINE(bugprone-macro-parentheses)
#define DUOGLANCE_PLATFORM_ENTRY(name) .name = &name,
#define DUOGLANCE_PLATFORM_TABLE() \
    { DUOGLANCE_PLATFORM_OPERATIONS(DUOGLANCE_PLATFORM_ENTRY) }
// NOLINTNEXTLINE(bugprone-macro-parentheses): one term of a sum
#define DUOGLANCE_PLATFORM_COUNT(name) +1
// The list names every entry: a table filled from it leaves none null.
static_assert(sizeof(Operations) ==
              (0 DUOGLANCE_PLATFORM_OPERATIONS(DUOGLANCE_PLATFORM_COUNT)) * sizeof(void (*)()));

// The name of a kind of control in the backends' error texts ("wWindow creation failed: panel").
inline const char* nameOf(ControlKind kind) {
    switch (kind) {
        case ControlKind::frame:
            return "frame";
        case ControlKind::panel:
            return "panel";
        case ControlKind::textBox:
            return "text box";
        case ControlKind::staticText:
            return "static text";
        case ControlKind::hyperlink:
            return "hyperlink";
        case ControlKind::statusBar:
            return "status bar";
        case ControlKind::picture:
            return "picture";
    }
    return "control";
}

// The table of the backend the build chose; it defines this function.
const Operations& operations();

}  // namespace platform
}  // namespace duoglance::toolkit
