/*
 * Turns the stored hexadecimal texts into plain strings and puts them into the frame and the two
 * links. Each text runs through the same path: a key schedule, then one keystream byte for each
 * pair of digits. RC4 is symmetric, so the same XOR would also encipher.
 */
#include "window/link_texts.hpp"

#include <utility>

#include "toolkit/frame.hpp"
#include "toolkit/hyperlink.hpp"
#include "window/link_key.hpp"
#include "window/main_window.hpp"

namespace duoglance {

namespace {

// Enciphered under the default link key; see scripts/encipher-link-text.
constexpr std::string_view kTitleText =
    "A886D5E648B5C8629F46E15F810833A558F8C08BB77CBDC5E94D031E54C307154040C4CC9DEBBC";
constexpr std::string_view kHomeLabelText = "8886D5E648B5C8629F48A40FB60031E90FE8CE";
constexpr std::string_view kHomeTargetText = "8487CEF157EE892E9E13AE10BB0C2FE60FE68BC3E438ED84AC01";
constexpr std::string_view kSupportLabelText = "8496D6F164B0D36E9D0AA019B4086FE012A983CBE930";
constexpr std::string_view kSupportTargetText =
    "8192D3ED50BB9C699F0AB137B3182EE206A980D8E07BF890A8431C1F41";

int hexDigit(char c) noexcept {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    // Whatever is left is taken for an upper-case digit, 'C' giving 12; there is no check, so the
    // caller must pass hexadecimal digits only.
    return c - 'A' + 10;
}

}  // namespace

std::array<std::uint8_t, 256> rc4Schedule(std::string_view key) {
    std::array<std::uint8_t, 256> s{};
    for (int k = 0; k < 256; ++k) {
        s[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(k);
    }
    std::uint8_t j = 0;
    for (std::size_t i = 0; i < 256; ++i) {
        // The key is repeated to fill 256 steps; an empty one would mean a remainder by zero. The
        // cast wraps the sum to 0..255, so j stays a valid index.
        j = static_cast<std::uint8_t>(j + s[i] + static_cast<std::uint8_t>(key[i % key.size()]));
        std::swap(s[i], s[j]);
    }
    return s;
}

std::string rc4DecipherHex(std::string_view key, std::string_view stored) {
    // A new schedule for each call starts the keystream at its first byte, so the texts do not
    // depend on the order in which they are deciphered.
    std::array<std::uint8_t, 256> s = rc4Schedule(key);
    std::uint8_t i = 0;
    std::uint8_t j = 0;
    std::string result;
    result.reserve(stored.size() / 2);
    // Testing p + 1 keeps both reads inside the text, and an empty text gives an empty result.
    for (std::size_t p = 0; p + 1 < stored.size(); p += 2) {
        i = static_cast<std::uint8_t>(i + 1);
        j = static_cast<std::uint8_t>(j + s[i]);
        std::swap(s[i], s[j]);
        // Two digits make one byte: "3F" is 3 * 16 + 15 = 63.
        const int v = hexDigit(stored[p]) * 16 + hexDigit(stored[p + 1]);
        // Has to follow the swap, as the keystream byte is picked from the state after it.
        const std::uint8_t stream = s[static_cast<std::uint8_t>(s[i] + s[j])];
        result.push_back(static_cast<char>(v ^ stream));
    }
    return result;
}

LinkTexts decipherLinkTexts() {
    // Filled by position: the order must match the fields of LinkTexts, and as all are strings the
    // compiler would not notice two exchanged.
    return {rc4DecipherHex(kLinkKey, kTitleText), rc4DecipherHex(kLinkKey, kHomeLabelText),
            rc4DecipherHex(kLinkKey, kHomeTargetText), rc4DecipherHex(kLinkKey, kSupportLabelText),
            rc4DecipherHex(kLinkKey, kSupportTargetText)};
}

void applyLinkTexts(MainWindow& window) {
    const LinkTexts texts = decipherLinkTexts();
    window.frame().setTitle(texts.title);
    window.homeLink().setLabel(texts.homeLabel);
    window.homeLink().setTarget(texts.homeTarget);
    window.supportLink().setLabel(texts.supportLabel);
    window.supportLink().setTarget(texts.supportTarget);
}

}  // namespace duoglance
