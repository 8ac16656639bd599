// The input layout of compare_fuzzer, shared with the regression test that replays its corpus:
// a 16-bit little-endian length of the first file, a flags byte (bit 0: the difference is
// written as PNG instead of JPEG), the first file's bytes, then the second file's.
//
// The target size of every resampling is the first image's, so its pixel count bounds the work
// of a run; the second image's bounds the decoding and the rows a filter reads. Pairs past
// either bound are skipped, so that large declared sizes do not drown the fuzzer in timeouts
// (decoding large images alone is load_fuzzer's).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/resize.hpp"
#include "front/comparison_settings.hpp"

namespace duoglance::fuzz {

inline constexpr std::int64_t kMaxFirstPixels = std::int64_t{1} << 16;
inline constexpr std::int64_t kMaxSecondPixels = std::int64_t{1} << 20;

inline constexpr std::array kMethods = {ResizeMethod::neighbour, ResizeMethod::bilinear,
                                        ResizeMethod::trilinear, ResizeMethod::bicubic};

struct ComparePair {
    std::span<const std::uint8_t> first;
    std::span<const std::uint8_t> second;
    DifferenceFormat format = DifferenceFormat::jpeg;
};

// A length past the end gives the first file everything and the second nothing, so that every
// input is a pair and mutations of the length stay meaningful.
inline std::optional<ComparePair> splitPair(std::span<const std::uint8_t> input) {
    constexpr std::size_t kHeader = 3;
    if (input.size() < kHeader) {
        return std::nullopt;
    }
    const std::span<const std::uint8_t> files = input.subspan(kHeader);
    const std::size_t length = std::min<std::size_t>(input[0] | (input[1] << 8), files.size());
    return ComparePair{files.first(length), files.subspan(length),
                       (input[2] & 1) != 0 ? DifferenceFormat::png : DifferenceFormat::jpeg};
}

inline bool withinBounds(std::int64_t firstPixels, std::int64_t secondPixels) {
    return firstPixels <= kMaxFirstPixels && secondPixels <= kMaxSecondPixels;
}

}  // namespace duoglance::fuzz
