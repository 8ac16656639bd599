#include "engine/ciede2000_pass.hpp"

#include <cstring>
#include <memory>

#include "engine/change_pass_kernels.hpp"
#include "engine/colour_metric.hpp"

namespace duoglance {

namespace {

std::uint32_t packed(const Pixel& p) noexcept {
    std::uint32_t value = 0;
    std::memcpy(&value, p.data(), sizeof value);
    return value;
}

// Direct-mapped tables keyed by a multiplicative hash: a miss costs one conversion or one
// ΔE00, a hit a load.
constexpr int kLabBits = 14;
constexpr int kVerdictBits = 16;

std::size_t slotOf(std::uint64_t key, int bits) noexcept {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> (64 - bits));
}

class DeltaJudge {
public:
    explicit DeltaJudge(double threshold)
        : threshold_(threshold),
          labKeys_(std::make_unique<std::uint64_t[]>(std::size_t{1} << kLabBits)),
          labs_(std::make_unique<Lab[]>(std::size_t{1} << kLabBits)),
          verdictKeys_(std::make_unique<std::uint64_t[]>(std::size_t{1} << kVerdictBits)),
          verdicts_(std::make_unique<bool[]>(std::size_t{1} << kVerdictBits)) {}

    // exceedsThreshold(ciede2000, threshold, pa, pb) for pa != pb.
    bool changed(const Pixel& pa, const Pixel& pb) {
        // Keys 0 mark empty slots: a pair's key is 0 only for two equal pixels, never asked
        // here, and a colour's key carries a bit above the pixel's 32.
        const std::uint64_t key = std::uint64_t{packed(pa)} << 32 | packed(pb);
        const std::size_t slot = slotOf(key, kVerdictBits);
        if (verdictKeys_[slot] == key) {
            return verdicts_[slot];
        }
        // Copies: the second colour may take the first one's slot.
        const Lab first = labFor(pa);
        const Lab second = labFor(pb);
        const bool verdict = ciede2000(first, second) > threshold_;
        verdictKeys_[slot] = key;
        verdicts_[slot] = verdict;
        return verdict;
    }

private:
    Lab labFor(const Pixel& p) {
        const std::uint64_t key = std::uint64_t{packed(p)} | std::uint64_t{1} << 32;
        const std::size_t slot = slotOf(key, kLabBits);
        if (labKeys_[slot] != key) {
            labKeys_[slot] = key;
            labs_[slot] = labOf(p);
        }
        return labs_[slot];
    }

    double threshold_;
    std::unique_ptr<std::uint64_t[]> labKeys_;
    std::unique_ptr<Lab[]> labs_;
    std::unique_ptr<std::uint64_t[]> verdictKeys_;
    std::unique_ptr<bool[]> verdicts_;
};

// Pixels compared in blocks of this many: an equal block is skipped by one memcmp.
constexpr std::int32_t kBlock = 16;

}  // namespace

std::vector<PixelRun> changedByCiede2000(const Image& a, const Image& b, double threshold,
                                         const IgnoreMask& mask) {
    std::vector<PixelRun> changed;
    pass::RunCollector runs(changed);
    DeltaJudge judge(threshold);
    const Pixel* pa = a.data.data();
    const Pixel* pb = b.data.data();
    pass::forEachSegment(a, mask, runs,
                         [&](std::size_t rowStart, std::int32_t x0, std::int32_t x1) {
                             for (std::int32_t x = x0; x < x1; x += kBlock) {
                                 const std::int32_t end = x + kBlock < x1 ? x + kBlock : x1;
                                 const std::size_t k = rowStart + static_cast<std::size_t>(x);
                                 const auto count = static_cast<std::size_t>(end - x);
                                 if (std::memcmp(pa + k, pb + k, count * sizeof(Pixel)) == 0) {
                                     continue;
                                 }
                                 for (std::int32_t i = x; i < end; ++i) {
                                     const std::size_t j = rowStart + static_cast<std::size_t>(i);
                                     if (pa[j] != pb[j] && judge.changed(pa[j], pb[j])) {
                                         runs.mark(i);
                                     }
                                 }
                             }
                         });
    return changed;
}

}  // namespace duoglance
