// The monitor's scale as the Win32 backend meets it. The calls of Windows 10 (1607 on) are
// looked up when first needed, so that the program still starts where they are missing and
// everything is then at the system's dots per inch.
#include <windows.h>

#include "toolkit/device_pixels.hpp"
#include "toolkit/win32/control.hpp"

namespace duoglance::toolkit::win32 {

namespace {

template <typename Function>
Function userCall(const char* name) {
    HMODULE user = GetModuleHandleW(L"user32.dll");
    FARPROC found = user != nullptr ? GetProcAddress(user, name) : nullptr;
    // A function's address as the type it has; the cast is how GetProcAddress is meant to be used.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
    return reinterpret_cast<Function>(reinterpret_cast<void*>(found));
}

using DpiOfWindow = UINT(WINAPI*)(HWND);
using MetricForDpi = int(WINAPI*)(int, UINT);
using AdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
using ParameterForDpi = BOOL(WINAPI*)(UINT, UINT, void*, UINT, UINT);

}  // namespace

UINT systemDotsPerInch() {
    static const UINT dotsPerInch = [] {
        HDC screen = GetDC(nullptr);
        const int got = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
        if (screen != nullptr) {
            ReleaseDC(nullptr, screen);
        }
        return got > 0 ? static_cast<UINT>(got) : UINT{96};
    }();
    return dotsPerInch;
}

UINT dotsPerInchOf(HWND hwnd) {
    static const auto query = userCall<DpiOfWindow>("GetDpiForWindow");
    const UINT got = query != nullptr && hwnd != nullptr ? query(hwnd) : 0;
    return got != 0 ? got : systemDotsPerInch();
}

int systemMetricFor(int index, UINT dotsPerInch) {
    static const auto query = userCall<MetricForDpi>("GetSystemMetricsForDpi");
    if (dotsPerInch == systemDotsPerInch() || query == nullptr) {
        return GetSystemMetrics(index);
    }
    return query(index, dotsPerInch);
}

void adjustWindowRectFor(RECT& rect, HWND hwnd) {
    static const auto adjust = userCall<AdjustForDpi>("AdjustWindowRectExForDpi");
    const auto style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE));
    const UINT dotsPerInch = dotsPerInchOf(hwnd);
    if (dotsPerInch == systemDotsPerInch() || adjust == nullptr) {
        AdjustWindowRectEx(&rect, style, FALSE, exStyle);
        return;
    }
    adjust(&rect, style, FALSE, exStyle, dotsPerInch);
}

bool nonClientMetricsFor(NONCLIENTMETRICSW& metrics, UINT dotsPerInch) {
    static const auto query = userCall<ParameterForDpi>("SystemParametersInfoForDpi");
    metrics.cbSize = sizeof metrics;
    if (dotsPerInch == systemDotsPerInch() || query == nullptr) {
        return SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) != 0;
    }
    return query(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dotsPerInch) != 0;
}

int deviceOf(int pixels, HWND hwnd) {
    return toDevicePixels(pixels, static_cast<int>(dotsPerInchOf(hwnd)));
}

int toolkitOf(int devicePixels, HWND hwnd) {
    return toToolkitPixels(devicePixels, static_cast<int>(dotsPerInchOf(hwnd)));
}

Point toolkitPoint(HWND hwnd, int x, int y) {
    const auto dotsPerInch = static_cast<int>(dotsPerInchOf(hwnd));
    return {toolkitPixelAt(x, dotsPerInch), toolkitPixelAt(y, dotsPerInch)};
}

namespace {

struct Rescale {
    int from;
    int to;
};

int rescaled(LONG devicePixels, const Rescale& step) {
    return toDevicePixels(toToolkitPixels(static_cast<int>(devicePixels), step.from), step.to);
}

// One window of the frame's: the same toolkit rectangle at the new scale, its font and margins
// at the new scale, a link fitted again to its text. The panel and the status bar are placed by
// the frame's layout.
BOOL CALLBACK rescaleChild(HWND hwnd, LPARAM data) {
    const Rescale& step = *reinterpret_cast<const Rescale*>(data);
    Control* control = controlOf(hwnd);
    if (control == nullptr) {
        return TRUE;
    }
    const auto to = static_cast<UINT>(step.to);
    if (control->kind == platform::ControlKind::statusBar) {
        NONCLIENTMETRICSW metrics{};
        if (nonClientMetricsFor(metrics, to)) {
            if (HFONT made = CreateFontIndirectW(&metrics.lfStatusFont); made != nullptr) {
                control->scaledFont = std::make_shared<const platform::Font>(made, true);
                SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(made), TRUE);
            }
        }
        return TRUE;
    }
    if (control->kind == platform::ControlKind::panel) {
        return TRUE;
    }
    RECT r{};
    GetWindowRect(hwnd, &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
    SetWindowPos(hwnd, nullptr, rescaled(r.left, step), rescaled(r.top, step),
                 rescaled(r.right - r.left, step), rescaled(r.bottom - r.top, step),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    if (control->font) {
        SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(control->font->handleFor(to)),
                     TRUE);
    }
    if (control->kind == platform::ControlKind::textBox) {
        applyMargins(*control);
    }
    if (control->kind == platform::ControlKind::hyperlink) {
        fitToText(*control);
    }
    if (control->kind == platform::ControlKind::staticText) {
        growToText(*control);
    }
    return TRUE;
}

}  // namespace

void rescaleFrame(Control& frame, UINT dotsPerInch, const RECT& suggested) {
    Rescale step{static_cast<int>(frame.dotsPerInch), static_cast<int>(dotsPerInch)};
    frame.dotsPerInch = dotsPerInch;
    if (step.from != step.to && step.from > 0 && step.to > 0) {
        EnumChildWindows(frame.hwnd, rescaleChild, reinterpret_cast<LPARAM>(&step));
    }
    SetWindowPos(frame.hwnd, nullptr, suggested.left, suggested.top,
                 suggested.right - suggested.left, suggested.bottom - suggested.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // Laid out again even when the suggested size is the size it had.
    layoutFrame(frame);
    reportTo(frame.panel, [](platform::ControlEvents& events) { events.sized(false); });
}

}  // namespace duoglance::toolkit::win32
