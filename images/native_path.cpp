#include "images/native_path.hpp"

#include <cstdint>

namespace duoglance {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char byte) noexcept {
    return (byte & 0xC0) == 0x80;
}

// The code point that starts at text[at], and how many bytes it takes. Overlong forms, values
// past U+10FFFF and cut-off sequences are one replacement character per byte; an encoded
// surrogate (ED A0..BF xx) is kept, as the three-byte form of a lone surrogate.
char32_t decodeAt(std::string_view text, std::size_t at, std::size_t& length) noexcept {
    const auto lead = static_cast<unsigned char>(text[at]);
    length = 1;
    if (lead < 0x80) {
        return lead;
    }
    std::size_t need = 0;
    char32_t value = 0;
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        need = 1, value = lead & 0x1Fu, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        need = 2, value = lead & 0x0Fu, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        need = 3, value = lead & 0x07u, least = 0x10000;
    } else {
        return kReplacement;
    }
    if (text.size() - at <= need) {
        return kReplacement;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        const auto byte = static_cast<unsigned char>(text[at + k]);
        if (!isContinuation(byte)) {
            return kReplacement;
        }
        value = (value << 6) | (byte & 0x3Fu);
    }
    if (value < least || value > 0x10FFFF) {
        return kReplacement;
    }
    length = need + 1;
    return value;
}

void appendUtf8(std::string& out, char32_t value) {
    if (value < 0x80) {
        out += static_cast<char>(value);
    } else if (value < 0x800) {
        out += static_cast<char>(0xC0 | (value >> 6));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
        out += static_cast<char>(0xE0 | (value >> 12));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (value >> 18));
        out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    }
}

bool isHighSurrogate(char32_t unit) noexcept {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char32_t unit) noexcept {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

std::wstring wideText(std::string_view utf8) {
    std::wstring wide;
    wide.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        std::size_t length = 0;
        const char32_t value = decodeAt(utf8, at, length);
        at += length;
        if (value < 0x10000) {
            wide += static_cast<wchar_t>(value);
        } else {
            wide += static_cast<wchar_t>(0xD800 + ((value - 0x10000) >> 10));
            wide += static_cast<wchar_t>(0xDC00 + ((value - 0x10000) & 0x3FF));
        }
    }
    return wide;
}

std::string utf8Text(std::wstring_view utf16) {
    std::string utf8;
    utf8.reserve(utf16.size());
    for (std::size_t at = 0; at < utf16.size(); ++at) {
        // Only the low 16 bits are a unit, whatever the width of wchar_t.
        const auto unit = static_cast<char32_t>(static_cast<std::uint16_t>(utf16[at]));
        const bool pair = isHighSurrogate(unit) && at + 1 < utf16.size() &&
                          isLowSurrogate(static_cast<std::uint16_t>(utf16[at + 1]));
        if (pair) {
            const auto low = static_cast<char32_t>(static_cast<std::uint16_t>(utf16[++at]));
            appendUtf8(utf8, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        } else {
            appendUtf8(utf8, unit);  // a lone surrogate keeps its three-byte form
        }
    }
    return utf8;
}

namespace {

// Chosen by the system's character type: the path holds bytes (POSIX) or UTF-16 (Windows).
[[maybe_unused]] std::filesystem::path pathOf(std::string_view text, char /*bytes*/) {
    return {std::string(text)};
}
[[maybe_unused]] std::filesystem::path pathOf(std::string_view text, wchar_t /*utf16*/) {
    return {wideText(text)};
}
[[maybe_unused]] std::string textOf(const std::string& native) {
    return native;
}
[[maybe_unused]] std::string textOf(const std::wstring& native) {
    return utf8Text(native);
}

}  // namespace

std::filesystem::path nativePath(std::string_view text) {
    return pathOf(text, std::filesystem::path::value_type{});
}

std::string pathText(const std::filesystem::path& path) {
    return textOf(path.native());
}

}  // namespace duoglance
