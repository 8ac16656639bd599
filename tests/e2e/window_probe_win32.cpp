// What the program's window shows, read from another process under Wine (or Windows) for the
// end-to-end test: the standard window messages (WM_GETTEXT, visibility, sizes) cross processes.
//
//   window_probe.exe state        one JSON object: title, help text, status line, which of the
//                                 help text and the picture is shown, the panel's client size,
//                                 the tools of the frame's tool tips
//   window_probe.exe error-box    the error box's caption and text, or null while there is none
//   window_probe.exe close-error  closes the error box (its OK button)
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

void print(const std::string& text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()),
              &written, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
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
    print("{\"title\":" + json(textOf(frame)) + ",\"help\":" + json(textOf(help)) + ",\"status\":" +
          json(textOf(status)) + ",\"helpVisible\":" + (IsWindowVisible(help) ? "true" : "false") +
          ",\"pictureVisible\":" +
          (picture != nullptr && IsWindowVisible(picture) ? "true" : "false") + ",\"panel\":[" +
          std::to_string(client.right) + "," + std::to_string(client.bottom) +
          "],\"statusTips\":" + std::to_string(statusTips) + "}\n");
    return 0;
}
