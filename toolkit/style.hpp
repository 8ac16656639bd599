// Window styles as the window code states them: two 32-bit words, the Windows window style and
// the extended style with the toolkit's own flags in its top four bits.
//
// Each backend maps the bits it understands to its platform and ignores the rest. The Qt backend
// reads the control bits (alignment, read-only, rich edit, edge, stretching, hidden); Qt draws
// every widget double-buffered and gives every top-level window a caption, borders and the usual
// boxes, so those bits need nothing there. A Win32 backend passes the window style and the low
// 28 bits of the extended style on to CreateWindowExW as they are.
#pragma once

#include <cstdint>

namespace duoglance::toolkit {

struct Style {
    std::uint32_t low = 0;   // the window style
    std::uint32_t high = 0;  // the extended style, and the toolkit's flags in bits 28 to 31

    constexpr bool has(std::uint32_t lowBits, std::uint32_t highBits = 0) const noexcept {
        return (low & lowBits) == lowBits && (high & highBits) == highBits;
    }
};

namespace styles {
// low word
inline constexpr std::uint32_t multiline = 0x0004;             // ES_MULTILINE
inline constexpr std::uint32_t readOnly = 0x0800;              // ES_READONLY
inline constexpr std::uint32_t alignRight = 0x0002;            // SS_RIGHT
inline constexpr std::uint32_t centreVertically = 0x0200;      // SS_CENTERIMAGE
inline constexpr std::uint32_t stretchBitmap = 0x0040;         // SS_REALSIZECONTROL
inline constexpr std::uint32_t overlappedWindow = 0x00CF0000;  // WS_OVERLAPPEDWINDOW
// high word
inline constexpr std::uint32_t staticEdge = 0x00020000;  // WS_EX_STATICEDGE
inline constexpr std::uint32_t composited = 0x02000000;  // WS_EX_COMPOSITED: double-buffered
inline constexpr std::uint32_t richEdit = 0x10000000;    // toolkit: a rich edit text box
inline constexpr std::uint32_t hidden = 0x20000000;      // toolkit: created hidden
}  // namespace styles

}  // namespace duoglance::toolkit
