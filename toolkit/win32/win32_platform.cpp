// The table of the Win32 backend: each operation on a window of ours or of the system's.
#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>
#include <richedit.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "images/native_path.hpp"
#include "toolkit/device_pixels.hpp"
#include "toolkit/platform.hpp"
#include "toolkit/toolkit_errors.hpp"
#include "toolkit/win32/control.hpp"

namespace duoglance::toolkit::win32 {

void fitStatusParts(Control& statusBar) {
    if (statusBar.moreParts.empty() || statusBar.hwnd == nullptr) {
        return;
    }
    // The first part keeps the width of its text where the bar has it; the others share what
    // is left, in order, each up to the width of its own.
    RECT client{};
    GetClientRect(statusBar.hwnd, &client);
    HDC dc = GetDC(statusBar.hwnd);
    auto* font = reinterpret_cast<HFONT>(SendMessageW(statusBar.hwnd, WM_GETFONT, 0, 0));
    HGDIOBJ before = font != nullptr ? SelectObject(dc, font) : nullptr;
    const UINT dotsPerInch = dotsPerInchOf(statusBar.hwnd);
    const int air = deviceOf(16, statusBar.hwnd);  // the part's borders and a little air
    const auto widthOf = [&](const std::wstring& text) {
        SIZE extent{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
        return static_cast<int>(extent.cx) + air;
    };
    const auto length = LOWORD(SendMessageW(statusBar.hwnd, SB_GETTEXTLENGTHW, 0, 0));
    std::wstring line(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(statusBar.hwnd, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(line.data()));
    line.resize(length);
    const int width =
        std::max(0, static_cast<int>(client.right) - systemMetricFor(SM_CXVSCROLL, dotsPerInch));
    int room = width - std::min(width, widthOf(line));
    std::vector<int> widths;
    for (const std::string& more : statusBar.moreParts) {
        widths.push_back(std::min(room, widthOf(wideText(more))));
        room -= widths.back();
    }
    if (before != nullptr) {
        SelectObject(dc, before);
    }
    ReleaseDC(statusBar.hwnd, dc);
    // Right edges: the first part's, then each further part's; the last reaches the bar's end.
    std::vector<int> edges(widths.size() + 1);
    int right = width;
    for (std::size_t k = widths.size(); k-- > 0;) {
        right -= widths[k];
        edges[k] = right;
    }
    edges.back() = -1;
    SendMessageW(statusBar.hwnd, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
}

namespace {

using platform::ControlKind;

// The length asked for first may be larger than the real one, so the text is cut to the count that
// was actually copied. An empty title gives an empty string.
std::wstring windowText(HWND hwnd) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(
        static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

// A rich edit box holds paragraphs ended by CR and gives them back as CR LF: the text is LF
// inside, as it was set.
std::string withLineFeeds(std::wstring text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == L'\r') {
            out += L'\n';
            // CR LF counts as one line end and a lone CR as one too: "a\r\nb" becomes "a\nb",
            // while "a\r\rb" keeps its empty line as "a\n\nb".
            if (k + 1 < text.size() && text[k + 1] == L'\n') {
                ++k;
            }
        } else {
            out += text[k];
        }
    }
    return utf8Text(out);
}

void setVisible(Control& control, bool visible) {
    // Has to be read before ShowWindow, after which the frame already counts as visible.
    const bool appearing =
        visible && control.kind == ControlKind::frame && !IsWindowVisible(control.hwnd);
    ShowWindow(control.hwnd, visible ? SW_SHOW : SW_HIDE);
    if (appearing) {
        // A frame that appears lays its panel out once more, whether or not its size changed
        // (Windows sends no WM_SIZE then): the handlers connected since the panel was made
        // arrange what it holds before the first paint.
        layoutFrame(control);
        reportTo(control.panel, [](platform::ControlEvents& events) { events.sized(false); });
        // Paints at once instead of when the message queue runs empty.
        UpdateWindow(control.hwnd);
    }
}

// Windows also looks at the parents here: a control that is shown inside a hidden frame counts as
// not visible.
bool isVisible(Control& control) {
    return control.hwnd != nullptr && IsWindowVisible(control.hwnd);
}

Rect rectangle(Control& control) {
    RECT r{};
    GetWindowRect(control.hwnd, &r);
    if (HWND parent = GetParent(control.hwnd); parent != nullptr) {
        MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
    }
    HWND hwnd = control.hwnd;
    return {toolkitOf(r.left, hwnd), toolkitOf(r.top, hwnd), toolkitOf(r.right - r.left, hwnd),
            toolkitOf(r.bottom - r.top, hwnd)};
}

void setRectangle(Control& control, const Rect& rectangle) {
    HWND hwnd = control.hwnd;
    SetWindowPos(hwnd, nullptr, deviceOf(rectangle.left, hwnd), deviceOf(rectangle.top, hwnd),
                 deviceOf(std::max(0, rectangle.width), hwnd),
                 deviceOf(std::max(0, rectangle.height), hwnd), SWP_NOZORDER | SWP_NOACTIVATE);
}

void setText(Control& control, const std::string& text) {
    const std::wstring wide = wideText(text);
    if (control.kind == ControlKind::statusBar) {
        // Part 0, no drawing flags.
        SendMessageW(control.hwnd, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(wide.c_str()));
        // The width of the first part follows its text, so a new text moves the edges of all the
        // others.
        fitStatusParts(control);
        return;
    }
    SetWindowTextW(control.hwnd, wide.c_str());
}

std::string text(Control& control) {
    if (control.kind == ControlKind::statusBar) {
        const auto length = LOWORD(SendMessageW(control.hwnd, SB_GETTEXTLENGTHW, 0, 0));
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        SendMessageW(control.hwnd, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text.data()));
        text.resize(length);
        return utf8Text(text);
    }
    if (control.kind == ControlKind::textBox) {
        return withLineFeeds(windowText(control.hwnd));
    }
    return utf8Text(windowText(control.hwnd));
}

void setFont(Control& control, const platform::Font& font) {
    control.font = font.shared_from_this();
    HFONT shown = font.handleFor(dotsPerInchOf(control.hwnd));
    SendMessageW(control.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(shown), TRUE);
    if (control.kind == ControlKind::textBox) {
        // The font is the text's default format too, in black.
        CHARFORMAT2W format{};
        format.cbSize = sizeof format;
        format.dwMask = CFM_COLOR;
        format.crTextColor = RGB(0, 0, 0);
        SendMessageW(control.hwnd, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));
    }
    if (control.kind == ControlKind::staticText) {
        growToText(control);
    }
}

std::shared_ptr<const platform::Font> fontOf(Control& control) {
    if (control.font) {
        return control.font;
    }
    auto* handle = reinterpret_cast<HFONT>(SendMessageW(control.hwnd, WM_GETFONT, 0, 0));
    // The handle belongs to someone else, so the Font is made as not owned and its destructor
    // leaves the handle alone. It is null when the window uses the system font.
    return std::make_shared<const platform::Font>(handle, false);
}

}  // namespace

namespace {

// The extent of the control's text in its current font, in device pixels.
SIZE textExtent(Control& control) {
    const std::wstring text = windowText(control.hwnd);
    HDC dc = GetDC(control.hwnd);
    auto* font = reinterpret_cast<HFONT>(SendMessageW(control.hwnd, WM_GETFONT, 0, 0));
    HGDIOBJ previous = SelectObject(dc, font != nullptr ? font : GetStockObject(SYSTEM_FONT));
    RECT extent{};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &extent,
              DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, previous);
    ReleaseDC(control.hwnd, dc);
    return {extent.right - extent.left, extent.bottom - extent.top};
}

}  // namespace

void growToText(Control& control) {
    // The room a static text was made with holds a somewhat larger font; a font larger still
    // (the creation font is the system's, of a fixed size in pixels, while the fonts set later
    // grow with the monitor's scale) widens it, so that its text is never cut.
    const SIZE needed = textExtent(control);
    RECT r{};
    GetWindowRect(control.hwnd, &r);
    const auto dotsPerInch = static_cast<int>(dotsPerInchOf(control.hwnd));
    const int width = static_cast<int>(r.right - r.left);
    const int height = static_cast<int>(r.bottom - r.top);
    if (width >= needed.cx && height >= needed.cy) {
        return;
    }
    SetWindowPos(control.hwnd, nullptr, 0, 0,
                 std::max(width, devicePixelsHolding(static_cast<int>(needed.cx), dotsPerInch)),
                 std::max(height, devicePixelsHolding(static_cast<int>(needed.cy), dotsPerInch)),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void fitToText(Control& control) {
    if (control.kind != ControlKind::staticText && control.kind != ControlKind::hyperlink) {
        return;
    }
    const SIZE extent = textExtent(control);
    // Whole toolkit pixels that hold the text, so that the layout reads back what holds it.
    const auto dotsPerInch = static_cast<int>(dotsPerInchOf(control.hwnd));
    SetWindowPos(control.hwnd, nullptr, 0, 0,
                 devicePixelsHolding(static_cast<int>(extent.cx), dotsPerInch),
                 devicePixelsHolding(static_cast<int>(extent.cy), dotsPerInch),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {

void setTextColour(Control& control, Colour colour) {
    // The colour is only stored here and shows with the repaint asked for below.
    control.textColour = RGB(colour.red, colour.green, colour.blue);
    InvalidateRect(control.hwnd, nullptr, TRUE);
}

}  // namespace

void applyMargins(Control& textBox) {
    SendMessageW(textBox.hwnd, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN,
                 MAKELPARAM(deviceOf(textBox.leftMargin, textBox.hwnd),
                            deviceOf(textBox.rightMargin, textBox.hwnd)));
}

namespace {

void setMargins(Control& textBox, int left, int right) {
    textBox.leftMargin = left;
    textBox.rightMargin = right;
    applyMargins(textBox);
}

void setBitmap(Control& picture, const platform::Bitmap* bitmap) {
    HBITMAP handle = bitmap != nullptr ? bitmap->handle : nullptr;
    auto* previous = reinterpret_cast<HBITMAP>(
        SendMessageW(picture.hwnd, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(handle)));
    // Version 6 of the controls may show a copy of its own of a 32-bit bitmap, which it hands
    // back here and no one else deletes.
    if (previous != nullptr && previous != picture.shownBitmap) {
        DeleteObject(previous);
    }
    picture.shownBitmap = handle;
    // Comes after STM_SETIMAGE, because this assignment may destroy the earlier Bitmap, whose
    // handle the control was showing until then.
    picture.bitmap = bitmap != nullptr ? bitmap->shared_from_this() : nullptr;
}

// The window keeps using both handles without owning them, so the icon has to outlive its use by
// the frame.
void setIcon(Control& frame, const platform::Icon& icon) {
    SendMessageW(frame.hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon.small));
    SendMessageW(frame.hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon.large));
}

void setDeviceOuterSize(HWND frame, int width, int height) {
    SetWindowPos(frame, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void setOuterSize(Control& frame, Size size) {
    setDeviceOuterSize(frame.hwnd, deviceOf(size.width, frame.hwnd),
                       deviceOf(size.height, frame.hwnd));
}

Size outerSize(Control& frame) {
    RECT r{};
    GetWindowRect(frame.hwnd, &r);
    return {toolkitOf(r.right - r.left, frame.hwnd), toolkitOf(r.bottom - r.top, frame.hwnd)};
}

// Gives 0 for a frame without a status bar, so the client size calculations need no case of their
// own.
int statusBarHeight(const Control& frame) {
    if (frame.statusBar == nullptr || frame.statusBar->hwnd == nullptr) {
        return 0;
    }
    RECT bar{};
    GetWindowRect(frame.statusBar->hwnd, &bar);
    return bar.bottom - bar.top;
}

// The panel's size, the status bar below it coming on top.
void setClientSize(Control& frame, Size size) {
    RECT wanted{0, 0, deviceOf(size.width, frame.hwnd),
                deviceOf(size.height, frame.hwnd) + statusBarHeight(frame)};
    adjustWindowRectFor(wanted, frame.hwnd);
    setDeviceOuterSize(frame.hwnd, wanted.right - wanted.left, wanted.bottom - wanted.top);
}

Size clientSize(Control& frame) {
    RECT client{};
    GetClientRect(frame.hwnd, &client);
    return {toolkitOf(client.right, frame.hwnd),
            toolkitOf(std::max(0, static_cast<int>(client.bottom) - statusBarHeight(frame)),
                      frame.hwnd)};
}

void centre(Control& frame) {
    // The work area leaves out the task bar. In one of 1920 x 1040 at the origin, a frame of 800 x
    // 600 goes to 560, 220.
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const Size size = outerSize(frame);
    SetWindowPos(frame.hwnd, nullptr, work.left + (work.right - work.left - size.width) / 2,
                 work.top + (work.bottom - work.top - size.height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

Size bitmapSize(const platform::Bitmap& bitmap) {
    return bitmap.size;
}

// The view is drawn by the picture's own WM_PAINT (views.cpp) while it is set.
void setView(Control& picture, const platform::Bitmap* bitmap, const Placement& placement) {
    // Set even when there is no bitmap: paintView then falls back on the picture's own bitmap with
    // this placement.
    picture.viewing = true;
    picture.viewBitmap = bitmap != nullptr ? bitmap->shared_from_this() : nullptr;
    picture.placement = placement;
    // No erasing is needed, as paintView fills the whole client area itself; clearView does erase,
    // since the static control's own image may not cover what the view left behind.
    InvalidateRect(picture.hwnd, nullptr, FALSE);
}

void clearView(Control& picture) {
    picture.viewing = false;
    picture.viewBitmap.reset();
    InvalidateRect(picture.hwnd, nullptr, TRUE);
}

// Parts count from 1 here, as part 0 is the text that setText sets; part must be at least 1.
// Setting part 3 on a bar with no further parts makes three, the first two empty.
void setPartText(Control& statusBar, int part, const std::string& text) {
    if (statusBar.moreParts.size() < static_cast<std::size_t>(part)) {
        statusBar.moreParts.resize(static_cast<std::size_t>(part));
    }
    statusBar.moreParts[static_cast<std::size_t>(part) - 1] = text;
    // The parts have to exist in the bar before they can take a text, so the edges are set first
    // and then every text is sent again.
    fitStatusParts(statusBar);
    for (std::size_t k = 0; k < statusBar.moreParts.size(); ++k) {
        const std::wstring wide = wideText(statusBar.moreParts[k]);
        SendMessageW(statusBar.hwnd, SB_SETTEXTW, k + 1, reinterpret_cast<LPARAM>(wide.c_str()));
    }
}

// Answers from the stored texts, not from the bar; a part that was never made gives an empty
// string.
std::string partText(Control& statusBar, int part) {
    if (part < 1 || static_cast<std::size_t>(part) > statusBar.moreParts.size()) {
        return {};
    }
    return statusBar.moreParts[static_cast<std::size_t>(part) - 1];
}

void setToolTip(Control& control, const std::string& text) {
    control.toolTip = text;
    if (control.hwnd == nullptr || (control.toolTipWindow == nullptr && text.empty())) {
        return;
    }
    // The whole control is the tool: the tool tip window watches its messages itself
    // (TTF_SUBCLASS), so no window procedure needs to relay them.
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = control.hwnd;
    tool.uId = reinterpret_cast<UINT_PTR>(control.hwnd);
    std::wstring wide = wideText(text);
    tool.lpszText = wide.data();
    if (control.toolTipWindow == nullptr) {
        control.toolTipWindow = CreateWindowExW(
            WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, control.hwnd, nullptr,
            instance(), nullptr);
        if (control.toolTipWindow == nullptr) {
            return;  // the text stays kept; the control works without its tip
        }
        // A width limit makes the tip break its text at the line feeds.
        SendMessageW(control.toolTipWindow, TTM_SETMAXTIPWIDTH, 0, 4000);
        SendMessageW(control.toolTipWindow, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        return;
    }
    SendMessageW(control.toolTipWindow, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

std::string toolTip(Control& control) {
    return control.toolTip;
}

double pixelRatio(Control& control) {
    return static_cast<double>(dotsPerInchOf(control.hwnd)) / kToolkitDotsPerInch;
}

std::shared_ptr<const platform::Bitmap> bitmapOfPixels(
    Size size, const std::shared_ptr<const std::uint8_t>& rgba) {
    // GDI draws top-down 32-bit DIBs in BGRA order: a copy, converted.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = size.width;
    info.bmiHeader.biHeight = -size.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP handle = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (handle == nullptr || bits == nullptr) {
        if (handle != nullptr) {
            DeleteObject(handle);
        }
        return nullptr;
    }
    const std::uint8_t* from = rgba.get();
    auto* to = static_cast<std::uint8_t*>(bits);
    const std::size_t count = static_cast<std::size_t>(size.width) * size.height;
    for (std::size_t k = 0; k < count; ++k, from += 4, to += 4) {
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
        to[3] = from[3];
    }
    return std::make_shared<const platform::Bitmap>(handle, size);
}

void copyText(const std::string& text) {
    const std::wstring wide = wideText(text);
    // Fails while another program has the clipboard open; the text is then not copied and the
    // caller is not told.
    if (!OpenClipboard(nullptr)) {
        return;
    }
    EmptyClipboard();
    // The ending zero is part of the clipboard's text format: "abc" takes 4 characters, 8 bytes.
    const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (void* to = GlobalLock(memory)) {
            std::memcpy(to, wide.c_str(), bytes);
            GlobalUnlock(memory);
            // The clipboard owns the memory once it has taken it.
            if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) {
                GlobalFree(memory);
            }
        } else {
            GlobalFree(memory);
        }
    }
    // Reached on every path once the clipboard is open, as no other program can open it until
    // then.
    CloseClipboard();
}

std::vector<std::string> chooseFiles(Control* owner, const std::string& caption,
                                     const std::string& filterName, const std::string& patterns) {
    // "Name (*.a *.b)\0*.a;*.b\0\0": the dialog's patterns are separated by semicolons.
    std::string list = patterns;
    std::replace(list.begin(), list.end(), ' ', ';');
    std::wstring filter = wideText(filterName + " (" + patterns + ")");
    filter.push_back(L'\0');
    filter += wideText(list);
    // These zeros are part of the string, so they are pushed one by one; the dialog reads pairs of
    // strings until it meets an empty one.
    filter.push_back(L'\0');
    filter.push_back(L'\0');
    const std::wstring title = wideText(caption);
    // One buffer of 65536 characters holds all the chosen names together. Its leading zero means
    // that the dialog opens with no name filled in.
    std::vector<wchar_t> chosen(1 << 16, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner != nullptr ? owner->hwnd : nullptr;
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = chosen.data();
    dialog.nMaxFile = static_cast<DWORD>(chosen.size());
    dialog.lpstrTitle = title.c_str();
    // OFN_EXPLORER makes the dialog separate several names by zeros, which the loop below relies
    // on. OFN_NOCHANGEDIR keeps the program's current directory, which the dialog would otherwise
    // move to the chosen folder.
    dialog.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST |
                   OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    if (!GetOpenFileNameW(&dialog)) {
        return {};  // cancelled, or a failure the dialog has shown
    }
    // One file: its whole path. Several: the folder, then each name, each ended by a zero.
    std::vector<std::wstring> parts;
    // Each step skips a string and its zero, and an empty string ends the list. "C:\pics",
    // "a.png", "b.png" become three parts and then the paths C:\pics\a.png and C:\pics\b.png.
    for (const wchar_t* at = chosen.data(); *at != L'\0'; at += parts.back().size() + 1) {
        parts.emplace_back(at);
    }
    std::vector<std::string> paths;
    if (parts.size() == 1) {
        paths.push_back(utf8Text(parts.front()));
    }
    for (std::size_t k = 1; k < parts.size(); ++k) {
        paths.push_back(utf8Text(parts.front() + L"\\" + parts[k]));
    }
    return paths;
}

constexpr platform::Operations kOperations DUOGLANCE_PLATFORM_TABLE();

}  // namespace

}  // namespace duoglance::toolkit::win32

namespace duoglance::toolkit::platform {

// The table is a constant with static lifetime, so the reference stays valid and may be kept.
const Operations& operations() {
    return win32::kOperations;
}

}  // namespace duoglance::toolkit::platform
