// A picture's placed view, drawn by the backend itself over the static control, and the keys and
// wheel turns that the message loop hands to the frame and the picture before any window
// procedure sees them (as the Qt backend's application filter does).
#include <windows.h>

#include <windowsx.h>

#include <algorithm>
#include <cmath>

#include "toolkit/win32/control.hpp"

namespace duoglance::toolkit::win32 {

namespace {

char keyOf(WPARAM virtualKey) {
    if (virtualKey >= '0' && virtualKey <= '9') {
        return static_cast<char>(virtualKey);
    }
    if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD9) {
        return static_cast<char>('0' + (virtualKey - VK_NUMPAD0));
    }
    if (virtualKey >= 'A' && virtualKey <= 'Z') {
        return static_cast<char>(virtualKey);
    }
    switch (virtualKey) {
        case VK_SPACE:
            return ' ';
        case VK_OEM_PLUS:  // the key of '=' and '+'
        case VK_ADD:
            return '+';
        case VK_OEM_MINUS:
        case VK_SUBTRACT:
            return '-';
        default:
            return 0;
    }
}

}  // namespace

bool takenByFrame(const MSG& message) {
    const bool down = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
    const bool up = message.message == WM_KEYUP || message.message == WM_SYSKEYUP;
    // The system keys come to the active window when no window has the focus; with Alt held
    // they belong to the menu and the system.
    const bool system = message.message == WM_SYSKEYDOWN || message.message == WM_SYSKEYUP;
    if ((!down && !up) || (system && (message.lParam & (1 << 29)) != 0)) {
        return false;
    }
    Control* frame = controlOf(GetAncestor(message.hwnd, GA_ROOT));
    if (frame == nullptr || frame->kind != platform::ControlKind::frame) {
        return false;
    }
    KeyEvent key;
    key.key = keyOf(message.wParam);
    key.pressed = down;
    key.repeated = down && (message.lParam & (1 << 30)) != 0;  // down already before
    key.control = GetKeyState(VK_CONTROL) < 0;
    bool taken = false;
    reportTo(frame, [&](platform::ControlEvents& events) { taken = events.keyChanged(key); });
    return taken;
}

bool takenByPicture(const MSG& message) {
    if (message.message != WM_MOUSEWHEEL) {
        return false;
    }
    // The wheel goes to the focused window; the picture under the pointer is the one meant.
    POINT at{GET_X_LPARAM(message.lParam), GET_Y_LPARAM(message.lParam)};
    HWND under = WindowFromPoint(at);
    // Window properties can be read across processes: a window of another program (another
    // Duoglance among them) holds no control of ours.
    if (under == nullptr || GetWindowThreadProcessId(under, nullptr) != GetCurrentThreadId()) {
        return false;
    }
    Control* picture = controlOf(under);
    if (picture == nullptr || picture->kind != platform::ControlKind::picture) {
        return false;
    }
    ScreenToClient(under, &at);
    const double steps = GET_WHEEL_DELTA_WPARAM(message.wParam) / static_cast<double>(WHEEL_DELTA);
    const Point point = toolkitPoint(under, static_cast<int>(at.x), static_cast<int>(at.y));
    reportTo(picture, [&](platform::ControlEvents& events) {
        events.pointerChanged({PointerEvent::Kind::wheel, point, steps});
    });
    return true;
}

void paintView(HWND hwnd, Control& picture) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(hwnd, &paint);
    RECT client{};
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    const platform::Bitmap* shown =
        picture.viewBitmap != nullptr ? picture.viewBitmap.get() : picture.bitmap.get();
    if (shown != nullptr) {
        // The placement is in toolkit pixels; the control draws in device pixels.
        const double ratio = static_cast<double>(dotsPerInchOf(hwnd)) / 96.0;
        const Placement& placed = picture.placement;
        const Placement device{placed.left * ratio, placed.top * ratio, placed.width * ratio,
                               placed.height * ratio, placed.smooth};
        const ReachingPixels pixels =
            reachingPixels(shown->size, device,
                           {0, 0, static_cast<int>(client.right), static_cast<int>(client.bottom)});
        if (!pixels.empty()) {
            const auto at = [](double value) { return static_cast<int>(std::lround(value)); };
            const int toLeft = at(pixels.x(pixels.left));
            const int toTop = at(pixels.y(pixels.top));
            HDC source = CreateCompatibleDC(dc);
            HGDIOBJ before = SelectObject(source, shown->handle);
            SetStretchBltMode(dc, device.smooth ? HALFTONE : COLORONCOLOR);
            SetBrushOrgEx(dc, 0, 0, nullptr);
            StretchBlt(dc, toLeft, toTop, at(pixels.x(pixels.right)) - toLeft,
                       at(pixels.y(pixels.bottom)) - toTop, source, pixels.left, pixels.top,
                       pixels.right - pixels.left, pixels.bottom - pixels.top, SRCCOPY);
            SelectObject(source, before);
            DeleteDC(source);
        }
    }
    EndPaint(hwnd, &paint);
}

}  // namespace duoglance::toolkit::win32
