// Gates: the limits a comparison must keep to pass, as CI asks for them.
//
// Each gate is optional and looks at one figure; a comparison passes when it keeps to every gate
// given. failedGates names the ones it does not keep, always in the order of kGateOrder. Pure.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/figures.hpp"

namespace duoglance {

struct Gates {
    std::optional<double> minSimilarity;  // percent; the exact similarity counts
    std::optional<std::uint64_t> maxChangedPixels;
    std::optional<double> maxChangedPercent;
    std::optional<double> minPsnr;  // dB; identical colours (no PSNR) always pass
    std::optional<double> minSsim;

    // True when a gate needs the figures (every one but the similarity's does).
    bool needFigures() const noexcept {
        return maxChangedPixels || maxChangedPercent || minPsnr || minSsim;
    }
};

// The names of the gates, in the one order in which failures are listed. "size" is the size
// policy's: the caller adds it when the sizes differ and resampling was refused.
inline constexpr std::array<std::string_view, 6> kGateOrder = {
    "size", "changedPixels", "changedPercent", "psnr", "ssim", "similarity"};

// The gates the comparison fails. figures may be null only when no gate needs them; a missing
// SSIM (an image smaller than its window) fails the SSIM gate.
std::vector<std::string_view> failedGates(const Gates& gates, double ratio,
                                          const DifferenceFigures* figures);

}  // namespace duoglance
