// Fonts, bitmaps (the Windows Imaging Component reads the difference JPEG), the program's icon
// and the system's services: the screen, the shell for links, the error box.
#include <windows.h>

#include <shellapi.h>
#include <wincodec.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "images/native_path.hpp"
#include "toolkit/device_pixels.hpp"
#include "toolkit/toolkit_errors.hpp"
#include "toolkit/win32/control.hpp"

namespace duoglance::toolkit::platform {

Font::~Font() {
    if (owned && handle != nullptr) {
        DeleteObject(handle);
    }
    for (const auto& [dotsPerInch, scaled] : atOtherScales) {
        DeleteObject(scaled);
    }
}

HFONT Font::handleFor(UINT dotsPerInch) const {
    if (pointSize <= 0.0 || dotsPerInch == win32::systemDotsPerInch()) {
        return handle;
    }
    if (const auto found = atOtherScales.find(dotsPerInch); found != atOtherScales.end()) {
        return found->second;
    }
    LOGFONTW scaled = description;
    scaled.lfHeight = -static_cast<LONG>(std::lround(pointSize * dotsPerInch / 72.0));
    HFONT made = CreateFontIndirectW(&scaled);
    if (made == nullptr) {
        return handle;  // drawn at the system's size rather than not at all
    }
    atOtherScales.emplace(dotsPerInch, made);
    return made;
}

Bitmap::~Bitmap() {
    if (handle != nullptr) {
        DeleteObject(handle);
    }
}

Icon::~Icon() {
    if (small != nullptr) {
        DestroyIcon(small);
    }
    if (large != nullptr) {
        DestroyIcon(large);
    }
}

}  // namespace duoglance::toolkit::platform

namespace duoglance::toolkit::win32 {

namespace {

// A COM reference released at the end of the scope.
template <typename Interface>
class Com {
public:
    Com() = default;
    ~Com() {
        if (pointer_ != nullptr) {
            pointer_->Release();
        }
    }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;

    Interface** out() noexcept { return &pointer_; }
    Interface* operator->() const noexcept { return pointer_; }
    Interface* get() const noexcept { return pointer_; }

private:
    Interface* pointer_ = nullptr;
};

// The neutral part words the failure: "wBitmap creation failed: " + why.
std::nullptr_t failBitmap(const std::string& reason, const std::string& path, std::string& why) {
    why = reason + ": " + path;
    return nullptr;
}

// A scheme of two letters or more and a colon: a web or mail address, never a file or a program
// (C:\... has a one-letter "scheme"), so the shell opens it with the handler for its kind.
bool isAddress(const std::string& target) {
    const std::size_t colon = target.find(':');
    if (colon == std::string::npos || colon < 2) {
        return false;
    }
    for (std::size_t k = 0; k < colon; ++k) {
        const auto c = static_cast<unsigned char>(target[k]);
        if (!std::isalpha(c) &&
            (k == 0 || (!std::isdigit(c) && c != '+' && c != '-' && c != '.'))) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::shared_ptr<const platform::Font> makeFont(double pointSize, int weight, bool underline) {
    // The desktop's message font gives the face; the size is in points at the screen's dots
    // per inch, as a character height (negative).
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    LOGFONTW font{};
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        font = metrics.lfMessageFont;
    }
    HDC screen = GetDC(nullptr);
    const int dotsPerInch = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen != nullptr) {
        ReleaseDC(nullptr, screen);
    }
    font.lfHeight = -static_cast<LONG>(std::lround(pointSize * dotsPerInch / 72.0));
    font.lfWidth = 0;
    font.lfWeight = weight;
    font.lfUnderline = underline ? TRUE : FALSE;
    font.lfItalic = FALSE;
    font.lfStrikeOut = FALSE;
    font.lfCharSet = DEFAULT_CHARSET;
    HFONT handle = CreateFontIndirectW(&font);
    if (handle == nullptr) {
        throw wFontError("wFont creation failed");
    }
    return std::make_shared<const platform::Font>(handle, font, pointSize);
}

std::shared_ptr<const platform::Bitmap> readBitmap(const std::string& path, std::string& why) {
    Com<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, reinterpret_cast<void**>(factory.out())))) {
        return failBitmap("no imaging component", path, why);
    }
    Com<IWICBitmapDecoder> decoder;
    if (FAILED(factory->CreateDecoderFromFilename(wideText(path).c_str(), nullptr, GENERIC_READ,
                                                  WICDecodeMetadataCacheOnLoad, decoder.out()))) {
        return failBitmap("cannot open", path, why);
    }
    Com<IWICBitmapFrameDecode> frame;
    Com<IWICFormatConverter> converter;
    if (FAILED(decoder->GetFrame(0, frame.out())) ||
        FAILED(factory->CreateFormatConverter(converter.out())) ||
        FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGR,
                                     WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom))) {
        return failBitmap("cannot decode", path, why);
    }
    UINT width = 0;
    UINT height = 0;
    converter->GetSize(&width, &height);
    const std::uint64_t stride = std::uint64_t{width} * 4;
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF ||
        stride * height > std::numeric_limits<UINT>::max()) {
        return failBitmap("too large", path, why);
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top row first, as WIC gives them
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (bitmap == nullptr) {
        return failBitmap("out of memory", path, why);
    }
    // The decoder lets go of the file when this returns: the next run can replace it.
    if (FAILED(converter->CopyPixels(nullptr, static_cast<UINT>(stride),
                                     static_cast<UINT>(stride * height),
                                     static_cast<BYTE*>(pixels)))) {
        DeleteObject(bitmap);
        return failBitmap("cannot decode", path, why);
    }
    return std::make_shared<const platform::Bitmap>(
        bitmap, Size{static_cast<int>(width), static_cast<int>(height)});
}

std::shared_ptr<const platform::Icon> loadProgramIcon() {
    // The icon group of the program's resources (window/duoglance.rc, ID 1000), at the sizes
    // the system draws the caption's and the task bar's.
    auto load = [](int width, int height) {
        return static_cast<HICON>(LoadImageW(instance(), MAKEINTRESOURCEW(1000), IMAGE_ICON, width,
                                             height, LR_DEFAULTCOLOR));
    };
    HICON small = load(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
    HICON large = load(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
    if (small == nullptr || large == nullptr) {
        if (small != nullptr) {
            DestroyIcon(small);
        }
        if (large != nullptr) {
            DestroyIcon(large);
        }
        throw wIconError("wIcon creation failed");
    }
    return std::make_shared<const platform::Icon>(small, large);
}

// In toolkit pixels: the primary monitor is at the system's dots per inch.
Size primaryScreenSize() {
    const auto dotsPerInch = static_cast<int>(systemDotsPerInch());
    return {toToolkitPixels(GetSystemMetrics(SM_CXSCREEN), dotsPerInch),
            toToolkitPixels(GetSystemMetrics(SM_CYSCREEN), dotsPerInch)};
}

void openLink(const std::string& target) {
    if (!isAddress(target)) {
        return;  // the shell would run a program or open a file by that name
    }
    ShellExecuteW(nullptr, L"open", wideText(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void showErrorBox(Control* owner, const std::string& caption, const std::string& text) {
    MessageBoxW(owner != nullptr ? owner->hwnd : nullptr, wideText(text).c_str(),
                wideText(caption).c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace duoglance::toolkit::win32
