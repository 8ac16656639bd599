/*
 * Checks a comparison's figures and ratio against the limits that are set and collects the names
 * of those broken, testing in kGateOrder's sequence so the list needs no sorting.
 */
#include "front/gates.hpp"

namespace duoglance {

std::vector<std::string_view> failedGates(const Gates& gates, double ratio,
                                          const DifferenceFigures* figures) {
    std::vector<std::string_view> failed;
    if (figures != nullptr) {
        // A limit of 0 still counts as set, and a figure equal to its limit passes: 10 changed
        // pixels keep a maximum of 10, 11 do not.
        if (gates.maxChangedPixels && figures->changedPixels > *gates.maxChangedPixels) {
            failed.push_back(kGateOrder[1]);
        }
        if (gates.maxChangedPercent && figures->changedPercent > *gates.maxChangedPercent) {
            failed.push_back(kGateOrder[2]);
        }
        // No PSNR means no colour difference: infinitely high.
        if (gates.minPsnr && figures->psnr && *figures->psnr < *gates.minPsnr) {
            failed.push_back(kGateOrder[3]);
        }
        if (gates.minSsim && (!figures->ssim || *figures->ssim < *gates.minSsim)) {
            failed.push_back(kGateOrder[4]);
        }
    }
    // The same arithmetic the similarity gate has always had.
    const double similarity = 100.0 - ratio * 100.0;
    // Needs only ratio, so it also runs without figures: 0.25 gives 75, which fails a minimum of
    // 80.
    if (gates.minSimilarity && similarity < *gates.minSimilarity) {
        failed.push_back(kGateOrder[5]);
    }
    return failed;
}

}  // namespace duoglance
