// Making and destroying the controls, and the procedure through which the system's own
// controls report their events.
#include <windows.h>

#include <commctrl.h>
#include <richedit.h>
#include <windowsx.h>

#include <memory>
#include <string>

#include "images/native_path.hpp"
#include "toolkit/style.hpp"
#include "toolkit/toolkit_errors.hpp"
#include "toolkit/win32/control.hpp"
#include "toolkit/win32/handed_files.hpp"

namespace duoglance::toolkit::win32 {

namespace {

using platform::ControlKind;
using platform::nameOf;

// The toolkit's own flags, in the extended style's top four bits, never reach the system.
constexpr std::uint32_t kToolkitFlags = 0xF0000000;
// A subclass is identified by its procedure and this id together, so installing it in
// createControl and removing it at WM_NCDESTROY must use the same pair.
constexpr UINT_PTR kSubclassId = 1;

// The control travels as the creation parameter, from which the frame and panel procedures bind it
// at WM_NCCREATE. Windows of the system's classes are bound by createControl afterwards. Returns
// null on failure; the caller checks.
HWND makeWindow(Control& control, DWORD exStyle, const wchar_t* windowClass,
                const std::string& text, DWORD style, HWND parent) {
    return CreateWindowExW(exStyle, windowClass, wideText(text).c_str(), style, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent, nullptr, instance(),
                           &control);
}

// The window of a new control, as a child of its parent's (none for a frame); null when the
// system refuses. ours: of our own classes, which need no subclass. The neutral part has checked
// that a panel's or status bar's parent is a frame and that every other child has a parent,
// whose window lives as long as its control.
HWND makeControlWindow(Control& control, Control* parent, const std::string& text, Style style,
                       bool& ours) {
    const DWORD exStyle = style.high & ~kToolkitFlags;
    const DWORD shown = style.has(0, styles::hidden) ? 0 : WS_VISIBLE;
    const DWORD child = WS_CHILD | shown | style.low;
    switch (control.kind) {
        case ControlKind::frame:
            // Created hidden, as the style words say (no WS_VISIBLE).
            ours = true;
            return makeWindow(control, exStyle, kFrameClass, text, style.low | WS_CLIPCHILDREN,
                              nullptr);
        case ControlKind::panel:
            ours = true;
            return makeWindow(control, exStyle, kPanelClass, {}, child | WS_CLIPCHILDREN,
                              parent->hwnd);
        case ControlKind::statusBar:
            return makeWindow(control, exStyle, STATUSCLASSNAMEW, {}, child, parent->hwnd);
        case ControlKind::textBox:
            return makeWindow(control, exStyle,
                              style.has(0, styles::richEdit) ? MSFTEDIT_CLASS : L"EDIT", {}, child,
                              parent->hwnd);
        case ControlKind::staticText:
            return makeWindow(control, exStyle, L"STATIC", text, child | SS_NOPREFIX, parent->hwnd);
        case ControlKind::hyperlink:
            // SS_NOTIFY: a static is otherwise transparent to the mouse.
            return makeWindow(control, exStyle, L"STATIC", text, child | SS_NOPREFIX | SS_NOTIFY,
                              parent->hwnd);
        case ControlKind::picture:
            return makeWindow(control, exStyle, L"STATIC", {}, child | SS_BITMAP | SS_NOTIFY,
                              parent->hwnd);
    }
    return nullptr;
}

// A frame joins the frames the message loop watches; a panel and a status bar join their frame.
void joinFrame(Control& control, HWND hwnd, Control* parent) {
    switch (control.kind) {
        case ControlKind::frame:
            control.dotsPerInch = dotsPerInchOf(hwnd);
            rememberFrame(&control);
            break;
        case ControlKind::panel:
            parent->panel = &control;
            break;
        case ControlKind::statusBar: {
            int edges[1] = {-1};  // one part, the whole width
            SendMessageW(hwnd, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(edges));
            parent->statusBar = &control;
            break;
        }
        default:
            break;
    }
}

// Sized to its text in the font it starts with; a static text with room for a somewhat larger
// font, since a font set later keeps the size (a link is fitted again then).
void fitNewText(Control& control, HWND hwnd) {
    fitToText(control);
    if (control.kind == ControlKind::staticText) {
        RECT r{};
        GetWindowRect(hwnd, &r);
        const int width = r.right - r.left;
        SetWindowPos(hwnd, nullptr, 0, 0, width + width / 8, r.bottom - r.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

Point pointOf(HWND hwnd, LPARAM lParam) {
    return toolkitPoint(hwnd, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
}

}  // namespace

Control* createControl(ControlKind kind, platform::ControlEvents& events, Control* parent,
                       const std::string& text, Style style) {
    auto control = std::make_unique<Control>(kind, events);
    bool ours = false;
    HWND hwnd = makeControlWindow(*control, parent, text, style, ours);
    if (hwnd == nullptr) {
        throw wWindowError(std::string("wWindow creation failed: ") + nameOf(kind));
    }
    joinFrame(*control, hwnd, parent);
    if (!ours) {
        bindControl(hwnd, control.get());
        SetWindowSubclass(hwnd, childProcedure, kSubclassId,
                          reinterpret_cast<DWORD_PTR>(control.get()));
    }
    if (parent != nullptr && (kind == ControlKind::panel || kind == ControlKind::statusBar)) {
        layoutFrame(*parent);
    }
    if (kind == ControlKind::staticText || kind == ControlKind::hyperlink) {
        fitNewText(*control, hwnd);
    }
    return control.release();
}

void destroyControl(Control* control) noexcept {
    control->events = nullptr;
    disableDrops(*control);
    if (control->kind == ControlKind::frame) {
        forgetFrame(control);
    }
    if (control->toolTipWindow != nullptr) {
        DestroyWindow(control->toolTipWindow);
    }
    if (control->hwnd != nullptr) {
        DestroyWindow(control->hwnd);
    }
    delete control;
}

namespace {

void pointerMoved(HWND hwnd, Control* control, LPARAM lParam) {
    if (!control->pointerInside) {
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
        TrackMouseEvent(&track);
        control->pointerInside = true;
        reportTo(control, [](platform::ControlEvents& events) { events.pointerEntered(); });
    }
    if (control->kind == ControlKind::picture) {
        reportTo(control, [&](platform::ControlEvents& events) {
            events.pointerChanged({PointerEvent::Kind::moved, pointOf(hwnd, lParam), 0.0});
        });
    }
}

void pointerLeft(Control* control) {
    control->pointerInside = false;
    reportTo(control, [](platform::ControlEvents& events) { events.pointerLeft(); });
    if (control->kind == ControlKind::picture) {
        reportTo(control, [](platform::ControlEvents& events) {
            events.pointerChanged({PointerEvent::Kind::left, {}, 0.0});
        });
    }
}

// The left button went down or up: true when the control took it, false for the system's own
// handling.
bool leftButton(HWND hwnd, Control* control, bool down, LPARAM lParam) {
    if (!down && GetCapture() == hwnd) {
        ReleaseCapture();
    }
    if (control->kind == ControlKind::picture) {
        if (down) {
            SetCapture(hwnd);  // a drag that pans goes on outside the control
        }
        const auto kind = down ? PointerEvent::Kind::pressed : PointerEvent::Kind::released;
        reportTo(control, [&](platform::ControlEvents& events) {
            events.pointerChanged({kind, pointOf(hwnd, lParam), 0.0});
        });
        return true;
    }
    bool taken = false;
    reportTo(control, [&](platform::ControlEvents& events) {
        taken = down ? events.leftButtonPressed(pointOf(hwnd, lParam))
                     : events.leftButtonReleased(pointOf(hwnd, lParam));
    });
    if (taken && down) {
        SetCapture(hwnd);  // the release comes here, wherever it happens
    }
    return taken;
}

}  // namespace

LRESULT CALLBACK childProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                UINT_PTR /*id*/, DWORD_PTR data) {
    auto* control = reinterpret_cast<Control*>(data);
    switch (message) {
        case WM_MOUSEMOVE:
            pointerMoved(hwnd, control, lParam);
            break;
        case WM_MOUSELEAVE:
            pointerLeft(control);
            break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
            if (leftButton(hwnd, control, message == WM_LBUTTONDOWN, lParam)) {
                return 0;
            }
            break;
        case WM_SETCURSOR:
            if (control->kind == ControlKind::hyperlink) {
                SetCursor(LoadCursorW(nullptr, IDC_HAND));
                return TRUE;
            }
            break;
        case WM_SIZE:
            reportTo(control, [](platform::ControlEvents& events) { events.sized(false); });
            break;
        case WM_ERASEBKGND:
            if (control->viewing) {
                return 1;  // the view paints every pixel of the control
            }
            break;
        case WM_PAINT:
            if (control->viewing) {
                paintView(hwnd, *control);
                return 0;
            }
            break;
        case kRunDrops:
            runPendingDrops(*control);
            return 0;
        case WM_COPYDATA:
            // Files another start of the program hands over (handed_files.hpp).
            if (control != nullptr &&
                // NOLINTNEXTLINE(performance-no-int-to-ptr): the message carries the address
                takeHandedFiles(*control, *reinterpret_cast<const COPYDATASTRUCT*>(lParam))) {
                return kHandedFilesTaken;
            }
            break;
        case WM_NCDESTROY:
            RemoveWindowSubclass(hwnd, childProcedure, kSubclassId);
            unbindControl(hwnd, control);
            break;
        default:
            break;
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace duoglance::toolkit::win32
