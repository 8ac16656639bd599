// The Win32 backend's control and resources: a window handle, of a class of ours (the frame,
// the panel) or of the system's (rich edit, static, status bar), and what the backend keeps
// with it. A control of the system's classes is subclassed to report its events. Internal to
// the backend.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/geometry.hpp"
#include "toolkit/platform.hpp"

namespace duoglance::toolkit::win32 {
class DropTargetObject;
}

namespace duoglance::toolkit::platform {

// Shared, so that a control keeps the font it draws with for as long as it does. A font of ours
// is made at the system's dots per inch, and again at another monitor's when a control there
// draws with it.
struct Font : std::enable_shared_from_this<Font> {
    Font(HFONT font, bool owns) : handle(font), owned(owns) {}
    Font(HFONT font, const LOGFONTW& face, double points)
        : handle(font), owned(true), description(face), pointSize(points) {}
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // The handle to draw with at dotsPerInch: handle at the system's, or for a control's own font.
    HFONT handleFor(UINT dotsPerInch) const;

    HFONT handle;  // null: the system's font
    bool owned;    // made by us, deleted with us; otherwise a control's own
    LOGFONTW description{};
    double pointSize = 0.0;  // 0 for a control's own font
    mutable std::map<UINT, HFONT> atOtherScales;
};

struct Bitmap : std::enable_shared_from_this<Bitmap> {
    Bitmap(HBITMAP bitmap, Size pixels) : handle(bitmap), size(pixels) {}
    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    HBITMAP handle;
    Size size;
};

struct Icon {
    Icon(HICON smallIcon, HICON largeIcon) : small(smallIcon), large(largeIcon) {}
    ~Icon();
    Icon(const Icon&) = delete;
    Icon& operator=(const Icon&) = delete;

    HICON small;
    HICON large;
};

struct Control {
    Control(ControlKind what, ControlEvents& owner) : kind(what), events(&owner) {}
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    ControlKind kind;
    ControlEvents* events;  // cleared before the window is destroyed
    HWND hwnd = nullptr;    // cleared when the window is gone
    std::optional<COLORREF> textColour;
    std::shared_ptr<const Font> font;
    // A text box's margins as set, in toolkit pixels.
    int leftMargin = 0;
    int rightMargin = 0;
    // A frame's dots per inch as last laid out: a change of monitor rescales from it.
    UINT dotsPerInch = 96;
    // A status bar's font at a monitor's scale other than the system's (none at the system's).
    std::shared_ptr<const Font> scaledFont;
    std::shared_ptr<const Bitmap> bitmap;
    HBITMAP shownBitmap = nullptr;  // what the picture control was given last
    // A picture's view while set: its bitmap (none: the picture's own) and where it goes.
    bool viewing = false;
    std::shared_ptr<const Bitmap> viewBitmap;
    Placement placement;
    bool pointerInside = false;
    win32::DropTargetObject* dropTarget = nullptr;  // one reference held while registered
    // Drops received, to be handed on once the drag is over (see drop_target.hpp).
    std::vector<std::vector<std::string>> pendingDrops;
    // A status bar's parts after the first, their texts as set.
    std::vector<std::string> moreParts;
    // The tool tip's text as set, and the tool tip window that shows it over the control
    // (made on the first text, destroyed with the control).
    std::string toolTip;
    HWND toolTipWindow = nullptr;
    // A frame's panel and status bar.
    Control* panel = nullptr;
    Control* statusBar = nullptr;
};

}  // namespace duoglance::toolkit::platform

namespace duoglance::toolkit::win32 {

using platform::Control;

// Posted to a control that received a drop: its pending drops are handed on.
inline constexpr UINT kRunDrops = WM_APP + 1;

// The module the program was loaded from: the owner of our window classes and resources.
HINSTANCE instance();

// Calls report with the control's events, unless the neutral control is gone; what it throws
// goes to the error box (the table's ErrorSink), never into the window procedure.
template <typename Report>
void reportTo(Control* control, Report&& report) noexcept;

void sendEscaped(Control* control, const std::exception_ptr& error) noexcept;

template <typename Report>
void reportTo(Control* control, Report&& report) noexcept {
    if (control == nullptr || control->events == nullptr) {
        return;
    }
    try {
        report(*control->events);
    } catch (...) {
        sendEscaped(control, std::current_exception());
    }
}

// The backend's parts, each in its file: the application and the window procedures
// (application.cpp), making controls (controls.cpp), fonts, bitmaps, icons and the system's
// services (resources.cpp), drop targets (drop_target.cpp).
void initialise(int& argc, char** argv, platform::ErrorSink escaped);
void terminate() noexcept;
int runMessageLoop();
void routeStartupFailures(platform::StartupFailureSink report);
void restoreMessageHandling();
void setDesktopEntry(const std::string& id);

Control* createControl(platform::ControlKind kind, platform::ControlEvents& events, Control* parent,
                       const std::string& text, Style style);
void destroyControl(Control* control) noexcept;
// The control a window belongs to (null for none of ours); set when it is made, cleared when
// its window is gone.
Control* controlOf(HWND hwnd);
void bindControl(HWND hwnd, Control* control);
void unbindControl(HWND hwnd, Control* control);
// The frames the message loop watches: it ends when the last one shown is closed.
void rememberFrame(Control* frame);
void forgetFrame(Control* frame) noexcept;
// Sizes a static text or a link to its text in its current font.
void fitToText(Control& control);
// Widens (or heightens) a static text to its text in its current font where that is cut.
void growToText(Control& control);
// Sends a text box's margins, as set in toolkit pixels, at its monitor's scale.
void applyMargins(Control& textBox);
// A point of a mouse message, in the toolkit pixels of hwnd.
Point toolkitPoint(HWND hwnd, int x, int y);
// Draws a picture's view (see platform::Operations::setView).
void paintView(HWND hwnd, Control& picture);
// Keys and wheel turns as the message loop meets them: reported to our frame or picture before
// any window procedure; true when taken.
bool takenByFrame(const MSG& message);
bool takenByPicture(const MSG& message);
// Sets a status bar's part edges for its texts and width, once it has parts after the first.
void fitStatusParts(Control& statusBar);
// Lays a frame's panel and status bar out in its client area.
void layoutFrame(Control& frame);
// The window procedure of every control of the system's classes.
LRESULT CALLBACK childProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                DWORD_PTR data);
// The window class names of the frame and the panel.
inline constexpr const wchar_t* kFrameClass = L"DuoglanceFrame";
inline constexpr const wchar_t* kPanelClass = L"DuoglancePanel";

// The monitor's scale (dpi.cpp): dots per inch of the system (the primary monitor's at sign-in)
// and of the monitor that shows hwnd; the system's metrics, a window's outer rectangle for a
// client one and the desktop's fonts at a monitor's dots per inch.
UINT systemDotsPerInch();
UINT dotsPerInchOf(HWND hwnd);
int systemMetricFor(int index, UINT dotsPerInch);
void adjustWindowRectFor(RECT& rect, HWND hwnd);
bool nonClientMetricsFor(NONCLIENTMETRICSW& metrics, UINT dotsPerInch);
// Device pixels and toolkit ones at the monitor of hwnd.
int deviceOf(int pixels, HWND hwnd);
int toolkitOf(int devicePixels, HWND hwnd);
// A frame moved to a monitor of another scale (WM_DPICHANGED): its controls, their fonts and
// margins rescaled, then the frame placed at the rectangle Windows suggests.
void rescaleFrame(Control& frame, UINT dotsPerInch, const RECT& suggested);

std::shared_ptr<const platform::Font> makeFont(double pointSize, int weight, bool underline);
std::shared_ptr<const platform::Bitmap> readBitmap(const std::string& path, std::string& why);
std::shared_ptr<const platform::Icon> loadProgramIcon();
Size primaryScreenSize();
void openLink(const std::string& target);
void showErrorBox(Control* owner, const std::string& caption, const std::string& text);

void enableDrops(Control& control, platform::DropEvents& events);
void disableDrops(Control& control) noexcept;
void runPendingDrops(Control& control) noexcept;

}  // namespace duoglance::toolkit::win32
