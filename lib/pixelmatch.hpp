// The count and the difference picture of the JavaScript matcher pixelmatch 7 (its options, its
// colours, its arithmetic), for bindings that stand in for it in test suites. Separate from the
// engine's figures: the matcher blends a pixel that is not opaque over a checkerboard of dark
// colours picked by the pixel's byte offset, where the engine blends over white.
#pragma once

#include <cstddef>
#include <cstdint>

#include "duoglance/duoglance.h"

namespace duoglance {

// The pixels of two RGBA images of width x height, rows packed; output (may be null) as large.
struct MatchImages {
    const std::uint8_t* first = nullptr;
    const std::uint8_t* second = nullptr;
    std::uint8_t* output = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The pixels that differ, anti-aliased ones left out unless options.include_aa; output drawn as
// the matcher draws it. Checked beforehand: sizes, pointers, finite options.
std::uint64_t pixelmatchCount(const MatchImages& images,
                              const duoglance_pixelmatch_options& options);

}  // namespace duoglance
