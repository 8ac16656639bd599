// Tolerance for placement: changed pixels whose colours are found, within the threshold, a few
// pixels away in the other image count as shifted rather than changed.
//
// A changed pixel at (x, y) is shifted at tolerance N when both directions hold: a's pixel there
// is within the threshold of some pixel of b at Chebyshev distance 1 to N, and b's pixel there
// is within the threshold of some pixel of a at such a distance. The neighbourhood is clipped to
// the image, and it leaves out pixels the mask ignores: what an ignored area shows is declared
// meaningless, so it cannot excuse a change. Only the pixels the change pass (and the
// anti-aliasing test, when asked) left changed are searched, in bands of rows on helper threads;
// the result is the same runs whatever the number of threads.
//
// "Within the threshold" is a predicate over two pixels, the change pass's own test negated
// (YiqWithin); another colour distance plugs in as another predicate with its own overload of
// splitShifted. Pure functions: inputs are read-only.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/change_pass.hpp"
#include "engine/colour_delta.hpp"
#include "engine/ignore_mask.hpp"
#include "images/image.hpp"

namespace duoglance {

// The largest tolerance: a neighbourhood of 17 x 17 pixels.
inline constexpr int kMaxShiftTolerance = 8;

// Two pixels within the YIQ threshold: equal, or a delta of at most maxDelta (maxDeltaFor of the
// threshold), exactly the pairs the change pass leaves unchanged. Opaque pairs are mostly
// settled from whole numbers by the change pass's bounds of delta / (dR^2 + dG^2 + dB^2); the
// exact delta decides between them.
class YiqWithin {
public:
    explicit YiqWithin(double maxDelta) noexcept;

    bool operator()(const Pixel& p, const Pixel& q) const noexcept {
        std::uint32_t pw = 0;
        std::uint32_t qw = 0;
        std::memcpy(&pw, p.data(), 4);
        std::memcpy(&qw, q.data(), 4);
        if (pw == qw) {
            return true;
        }
        if (p[3] == 255 && q[3] == 255) {
            const int dr = p[0] - q[0];
            const int dg = p[1] - q[1];
            const int db = p[2] - q[2];
            const int square = dr * dr + dg * dg + db * db;
            if (square <= low_) {
                return true;
            }
            if (square > high_) {
                return false;
            }
        }
        return yiqDelta(p, q) <= maxDelta_;
    }

private:
    double maxDelta_;
    int low_;   // a square of at most this is surely within
    int high_;  // a square above this surely is not
};

// The changed runs split in two, each in storage order with no run touching another in its row.
struct ShiftSplit {
    std::vector<PixelRun> changed;  // still changed
    std::vector<PixelRun> shifted;  // found in the other image within the tolerance
};

// changed (runs of a and b's pixels, in storage order) split at tolerance (0 to
// kMaxShiftTolerance; larger is taken as kMaxShiftTolerance, 0 or less shifts nothing). a, b
// and a non-empty mask have one size.
ShiftSplit splitShifted(const Image& a, const Image& b, const IgnoreMask& mask, int tolerance,
                        const std::vector<PixelRun>& changed, const YiqWithin& within);

}  // namespace duoglance
