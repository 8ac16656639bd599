#include "toolkit/display_text.hpp"

#include <cstddef>

namespace duoglance::toolkit {

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

}  // namespace

std::string displayText(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        // A byte below 0x80 is always a character of its own in UTF-8, whatever precedes it.
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
            shown += kReplacement;
            continue;
        }
        // U+0080 to U+009F are C2 80 to C2 9F. Any other byte, of a valid sequence or not, stays
        // for the platform's own decoding, which gives the same characters either way: a C2
        // with a continuation byte is that character however the bytes before it were formed.
        if (byte == 0xC2 && at + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[at + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                shown += kReplacement;
                ++at;
                continue;
            }
        }
        shown += static_cast<char>(byte);
    }
    return shown;
}

}  // namespace duoglance::toolkit
