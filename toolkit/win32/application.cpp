// The application of the Win32 backend: OLE and the common controls, our two window classes
// and their procedures, the message loop.
#include <windows.h>

#include <commctrl.h>
#include <ole2.h>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "toolkit/toolkit_errors.hpp"
#include "toolkit/win32/control.hpp"

namespace duoglance::toolkit::win32 {

namespace {

platform::ErrorSink& escapedSink() {
    static platform::ErrorSink sink = nullptr;
    return sink;
}

bool& oleStarted() {
    static bool started = false;
    return started;
}

// The frames made so far: the message loop ends when the last one shown is closed.
std::vector<Control*>& frames() {
    static std::vector<Control*> made;
    return made;
}

constexpr const wchar_t* kControlProperty = L"duoglance.control";

// Our classes learn their control from the creation parameters, before the first message that
// needs it (WM_SIZE comes during CreateWindowExW).
Control* attach(HWND hwnd, UINT message, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* control =
            static_cast<Control*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        bindControl(hwnd, control);
        return control;
    }
    return controlOf(hwnd);
}

bool anyFrameShown() {
    return std::any_of(frames().begin(), frames().end(), [](const Control* frame) {
        return frame->hwnd != nullptr && IsWindowVisible(frame->hwnd);
    });
}

LRESULT CALLBACK frameProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Control* frame = attach(hwnd, message, lParam);
    switch (message) {
        case WM_SIZE:
            if (frame != nullptr) {
                layoutFrame(*frame);
                reportTo(frame, [&](platform::ControlEvents& events) {
                    events.sized(wParam == SIZE_MINIMIZED);
                });
            }
            return 0;
        case WM_DPICHANGED:
            // Moved to a monitor of another scale; the new dots per inch in both halves.
            if (frame != nullptr) {
                rescaleFrame(*frame, HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
            }
            return 0;
        case WM_CLOSE:
            // Hidden, not destroyed: the controls go when the program lets go of them.
            ShowWindow(hwnd, SW_HIDE);
            if (!anyFrameShown()) {
                PostQuitMessage(0);
            }
            return 0;
        case WM_NCDESTROY:
            unbindControl(hwnd, frame);
            break;
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK panelProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Control* panel = attach(hwnd, message, lParam);
    switch (message) {
        case WM_SIZE:
            reportTo(panel, [](platform::ControlEvents& events) { events.sized(false); });
            return 0;
        case WM_CTLCOLORSTATIC: {
            // The static texts and links on the panel: its background, their own colour.
            auto* dc = reinterpret_cast<HDC>(wParam);
            const Control* child = controlOf(reinterpret_cast<HWND>(lParam));
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            if (child != nullptr && child->textColour) {
                SetTextColor(dc, *child->textColour);
            }
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_NCDESTROY:
            unbindControl(hwnd, panel);
            break;
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void registerClass(const wchar_t* name, WNDPROC procedure, UINT style) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = style;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance();
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = name;
    if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        throw wWindowError("wWindow creation failed: the window classes cannot be registered");
    }
}

}  // namespace

Control* controlOf(HWND hwnd) {
    return static_cast<Control*>(GetPropW(hwnd, kControlProperty));
}

void bindControl(HWND hwnd, Control* control) {
    control->hwnd = hwnd;
    SetPropW(hwnd, kControlProperty, control);
}

void unbindControl(HWND hwnd, Control* control) {
    RemovePropW(hwnd, kControlProperty);
    if (control != nullptr) {
        control->hwnd = nullptr;
    }
}

HINSTANCE instance() {
    return GetModuleHandleW(nullptr);
}

void sendEscaped(Control* control, const std::exception_ptr& error) noexcept {
    toolkit::Control* owner =
        control != nullptr && control->events != nullptr ? &control->events->control() : nullptr;
    if (escapedSink() != nullptr) {
        escapedSink()(owner, error);
    }
}

void initialise(int& /*argc*/, char** /*argv*/, platform::ErrorSink escaped) {
    escapedSink() = escaped;
    // Drop targets and the imaging component need OLE on this, the message loop's, thread.
    if (FAILED(OleInitialize(nullptr))) {
        throw wWindowError("wWindow creation failed: OLE cannot be started");
    }
    oleStarted() = true;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    // The rich edit box (MSFTEDIT_CLASS) lives in this library, loaded for the program's life.
    if (LoadLibraryW(L"Msftedit.dll") == nullptr) {
        throw wWindowError("wWindow creation failed: Msftedit.dll cannot be loaded");
    }
    registerClass(kFrameClass, frameProcedure, CS_HREDRAW | CS_VREDRAW);
    registerClass(kPanelClass, panelProcedure, 0);
}

void terminate() noexcept {
    frames().clear();
    if (oleStarted()) {
        OleUninitialize();
        oleStarted() = false;
    }
}

int runMessageLoop() {
    MSG message{};
    BOOL got = 0;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) > 0) {
        if (takenByFrame(message) || takenByPicture(message)) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return got == 0 ? static_cast<int>(message.wParam) : 1;
}

// A window system that cannot be reached shows as a control that cannot be made (wWindowError),
// which start-up reports like any of its errors: nothing to route.
void routeStartupFailures(platform::StartupFailureSink /*report*/) {}

void restoreMessageHandling() {}

// Windows matches windows to the program by its file; there is no desktop entry to name.
void setDesktopEntry(const std::string& /*id*/) {}

void rememberFrame(Control* frame) {
    frames().push_back(frame);
}

void forgetFrame(Control* frame) noexcept {
    auto& made = frames();
    made.erase(std::remove(made.begin(), made.end(), frame), made.end());
}

void layoutFrame(Control& frame) {
    if (frame.hwnd == nullptr) {
        return;
    }
    RECT client{};
    GetClientRect(frame.hwnd, &client);
    int barHeight = 0;
    if (frame.statusBar != nullptr && frame.statusBar->hwnd != nullptr) {
        // The status bar places itself at the bottom when told the frame's size changed.
        SendMessageW(frame.statusBar->hwnd, WM_SIZE, 0, 0);
        fitStatusParts(*frame.statusBar);
        RECT bar{};
        GetWindowRect(frame.statusBar->hwnd, &bar);
        barHeight = bar.bottom - bar.top;
    }
    if (frame.panel != nullptr && frame.panel->hwnd != nullptr) {
        MoveWindow(frame.panel->hwnd, 0, 0, client.right,
                   std::max(0, static_cast<int>(client.bottom) - barHeight), TRUE);
    }
}

}  // namespace duoglance::toolkit::win32
