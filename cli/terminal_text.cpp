#include "cli/terminal_text.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace duoglance {

namespace {

// The length of the well-formed UTF-8 sequence at text[at] (from 2 to 4 bytes) and the code
// point it encodes; 0 when the bytes there are no such sequence.
std::size_t sequenceAt(std::string_view text, std::size_t at, char32_t& code) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[at + k]); };
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const std::uint8_t next = byte(k);
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) {
            return 0;
        }
        code = code << 6 | (next & 0x3F);
    }
    return length;
}

bool isControl(char32_t code) {
    return (code < 0x20 && code != U'\t') || (code >= 0x7F && code <= 0x9F);
}

void appendEscape(std::string& out, std::uint8_t byte) {
    char escape[5];
    (void)std::snprintf(escape, sizeof escape, "\\x%02x", byte);
    out += escape;
}

}  // namespace

std::string terminalText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<std::uint8_t>(text[at]);
        char32_t code = byte;
        std::size_t length = byte < 0x80 ? 1 : sequenceAt(text, at, code);
        if (length == 0) {
            length = 1;  // a byte that is not UTF-8 stands for itself
        }
        if (isControl(code)) {
            for (std::size_t k = 0; k < length; ++k) {
                appendEscape(out, static_cast<std::uint8_t>(text[at + k]));
            }
        } else {
            out.append(text.substr(at, length));
        }
        at += length;
    }
    return out;
}

}  // namespace duoglance
