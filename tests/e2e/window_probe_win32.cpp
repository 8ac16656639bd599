// What the program's window shows, read from another process under Wine (or Windows) for the
// end-to-end test: the standard window messages (WM_GETTEXT, visibility, sizes) cross processes.
//
//   window_probe.exe state        one JSON object: title, help text, status line, which of the
//                                 help text and the picture is shown, the panel's client size,
//                                 the tools of the frame's tool tips
//   window_probe.exe error-box    the error box's caption and text, or null while there is none
//   window_probe.exe close-error  closes the error box (its OK button)
//   window_probe.exe layout       one JSON object: the screen's dots per inch, the frame's outer
//                                 size, the panel's client size and the rectangles within it of
//                                 the help text, the status bar and each text of the row of
//                                 links, with the size of that text in the row's font (the
//                                 desktop's message face at 9.5 points, as the window makes it)
//
// The probe is aware of the screen's dots per inch, so that Windows shows it every window's
// own device pixels.
#include <windows.h>

#include <commctrl.h>
#include <richedit.h>

#include <string>

namespace {

std::string utf8(const std::wstring& text) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                          nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), bytes,
                        nullptr, nullptr);
    return out;
}

std::wstring textOf(HWND window) {
    if (window == nullptr) {
        return {};
    }
    std::wstring text(static_cast<std::size_t>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0)) + 1,
                      L'\0');
    const auto got =
        SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(got));
    return text;
}

std::string json(const std::wstring& text) {
    std::string out = "\"";
    for (const char c : utf8(text)) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

HWND pictureOf(HWND panel) {
    for (HWND child = FindWindowExW(panel, nullptr, L"Static", nullptr); child != nullptr;
         child = FindWindowExW(panel, child, L"Static", nullptr)) {
        if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP) {
            return child;
        }
    }
    return nullptr;
}

HWND errorBox() {
    return FindWindowW(L"#32770", L"Error: unhandled exception");
}

std::string rectText(HWND window, HWND within) {
    RECT r{};
    GetWindowRect(window, &r);
    MapWindowPoints(HWND_DESKTOP, within, reinterpret_cast<POINT*>(&r), 2);
    return "[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
           std::to_string(r.right - r.left) + "," + std::to_string(r.bottom - r.top) + "]";
}

// The row's statics (every static of the panel but the picture), in the order they were made,
// each with its rectangle and the extent of its text in the row's font.
std::string rowText(HWND panel, int dotsPerInch) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    LOGFONTW face = metrics.lfMessageFont;
    face.lfHeight = -MulDiv(95, dotsPerInch, 720);
    face.lfWidth = 0;
    face.lfWeight = FW_NORMAL;
    face.lfItalic = FALSE;
    face.lfUnderline = FALSE;
    face.lfStrikeOut = FALSE;
    face.lfCharSet = DEFAULT_CHARSET;
    HFONT font = CreateFontIndirectW(&face);
    HDC dc = GetDC(nullptr);
    HGDIOBJ before = SelectObject(dc, font);
    std::string row;
    for (HWND child = FindWindowExW(panel, nullptr, L"Static", nullptr); child != nullptr;
         child = FindWindowExW(panel, child, L"Static", nullptr)) {
        if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP) {
            continue;
        }
        const std::wstring text = textOf(child);
        RECT extent{};
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &extent,
                  DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        row += std::string(row.empty() ? "" : ",") + "{\"text\":" + json(text) +
               ",\"rect\":" + rectText(child, panel) + ",\"textSize\":[" +
               std::to_string(extent.right - extent.left) + "," +
               std::to_string(extent.bottom - extent.top) + "]}";
    }
    SelectObject(dc, before);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    return "[" + row + "]";
}

int screenDotsPerInch() {
    HDC screen = GetDC(nullptr);
    const int dotsPerInch = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dotsPerInch;
}

void print(const std::string& text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()),
              &written, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    SetProcessDPIAware();
    const std::wstring command = argc > 1 ? argv[1] : L"state";
    if (command == L"error-box" || command == L"close-error") {
        HWND box = errorBox();
        if (command == L"close-error") {
            return box != nullptr && PostMessageW(box, WM_COMMAND, IDOK, 0) ? 0 : 1;
        }
        print(box == nullptr ? std::string("null\n")
                             : "{\"caption\":" + json(textOf(box)) +
                                   ",\"text\":" + json(textOf(GetDlgItem(box, 0xFFFF))) + "}\n");
        return 0;
    }
    HWND frame = FindWindowW(L"DuoglanceFrame", nullptr);
    if (frame == nullptr) {
        print("null\n");
        return 1;
    }
    HWND panel = FindWindowExW(frame, nullptr, L"DuoglancePanel", nullptr);
    HWND help = FindWindowExW(panel, nullptr, MSFTEDIT_CLASS, nullptr);
    HWND status = FindWindowExW(frame, nullptr, STATUSCLASSNAMEW, nullptr);
    HWND picture = pictureOf(panel);
    // The status bar's tool tip: a tool tip window of the frame's with the bar as a tool (the
    // tip's text is out of another process's reach, its tools are not).
    int statusTips = 0;
    for (HWND tip = FindWindowExW(nullptr, nullptr, TOOLTIPS_CLASSW, nullptr); tip != nullptr;
         tip = FindWindowExW(nullptr, tip, TOOLTIPS_CLASSW, nullptr)) {
        if (GetWindow(tip, GW_OWNER) == frame) {
            statusTips += static_cast<int>(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0));
        }
    }
    RECT client{};
    GetClientRect(panel, &client);
    if (command == L"layout") {
        RECT outer{};
        GetWindowRect(frame, &outer);
        const int dotsPerInch = screenDotsPerInch();
        print("{\"dpi\":" + std::to_string(dotsPerInch) + ",\"outer\":[" +
              std::to_string(outer.right - outer.left) + "," +
              std::to_string(outer.bottom - outer.top) + "],\"panel\":[" +
              std::to_string(client.right) + "," + std::to_string(client.bottom) +
              "],\"help\":" + rectText(help, panel) + ",\"status\":" + rectText(status, frame) +
              ",\"row\":" + rowText(panel, dotsPerInch) + "}\n");
        return 0;
    }
    print("{\"title\":" + json(textOf(frame)) + ",\"help\":" + json(textOf(help)) + ",\"status\":" +
          json(textOf(status)) + ",\"helpVisible\":" + (IsWindowVisible(help) ? "true" : "false") +
          ",\"pictureVisible\":" +
          (picture != nullptr && IsWindowVisible(picture) ? "true" : "false") + ",\"panel\":[" +
          std::to_string(client.right) + "," + std::to_string(client.bottom) +
          "],\"statusTips\":" + std::to_string(statusTips) + "}\n");
    return 0;
}
