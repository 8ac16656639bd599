#include "front/memory_budget.hpp"

#include <algorithm>

namespace duoglance {

namespace {

using Bytes = std::uint64_t;

Bytes pixelsOf(const ImageHeader& header) {
    return static_cast<Bytes>(std::max(header.width, 0)) *
           static_cast<Bytes>(std::max(header.height, 0));
}

Bytes imageBytes(const std::optional<ImageHeader>& header) {
    return header ? 4 * pixelsOf(*header) : 0;
}

// The image and the decoder's working copy: PNG's inflated rows, JPEG's component planes, the
// raw pixels of TGA and BMP, each about a byte a pixel for each channel of the file.
Bytes decodingBytes(const std::optional<ImageHeader>& header) {
    if (!header) {
        return 0;
    }
    const Bytes channels = static_cast<Bytes>(std::clamp(header->channelsInFile, 1, 4));
    const Bytes perPixel = header->wide ? 8 + 2 * channels : 4 + channels;
    return perPixel * pixelsOf(*header);
}

// Both images, the second resampled to the first one's size when the sizes differ (made while
// the second still exists), and the encoded difference file with room for its buffer to grow.
Bytes runBytes(const std::optional<ImageHeader>& first, const std::optional<ImageHeader>& second) {
    const bool resized =
        first && second && (first->width != second->width || first->height != second->height);
    const Bytes firstImage = imageBytes(first);
    return firstImage + imageBytes(second) + (resized ? firstImage : 0) + firstImage / 2;
}

}  // namespace

Bytes pairMemoryNeed(const std::optional<ImageHeader>& first,
                     const std::optional<ImageHeader>& second) {
    return std::max(decodingBytes(first) + decodingBytes(second), runBytes(first, second));
}

PairDecoding planPairDecoding(const std::optional<ImageHeader>& first,
                              const std::optional<ImageHeader>& second, Bytes usable) {
    const Bytes run = runBytes(first, second);
    const Bytes together = pairMemoryNeed(first, second);
    const Bytes oneAfterOther =
        std::max({decodingBytes(first), imageBytes(first) + decodingBytes(second), run});
    if (decodingBytes(first) > usable) {
        return PairDecoding::refuseFirst;
    }
    if (oneAfterOther > usable) {
        return PairDecoding::refuseSecond;
    }
    return together > usable ? PairDecoding::oneAfterOther : PairDecoding::together;
}

}  // namespace duoglance
