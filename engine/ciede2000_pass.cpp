#include "engine/ciede2000_pass.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/band_threads.hpp"
#include "engine/change_pass_kernels.hpp"
#include "engine/colour_metric.hpp"
#include "images/helper_threads.hpp"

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

// The pixels of runs first to last whose pairs the judge finds changed.
std::vector<PixelRun> judgeRuns(const Image& a, const Image& b, DeltaJudge& judge,
                                const PixelRun* first, const PixelRun* last) {
    std::vector<PixelRun> changed;
    pass::RunCollector runs(changed);
    const auto width = static_cast<std::size_t>(a.width);
    std::int32_t row = -1;
    for (const PixelRun* run = first; run != last; ++run) {
        if (run->y != row) {
            runs.startRow(run->y);
            row = run->y;
        }
        const std::size_t rowStart = static_cast<std::size_t>(run->y) * width;
        for (std::int32_t x = run->x; x < run->x + run->length; ++x) {
            const std::size_t k = rowStart + static_cast<std::size_t>(x);
            if (a.data[k] != b.data[k] && judge.changed(a.data[k], b.data[k])) {
                runs.mark(x);
            }
        }
    }
    runs.flush();
    return changed;
}

// Candidates of fewer pixels than this stay on one thread; more go in bands of about as many,
// to at most kMaxThreads threads (beyond that the verdicts wait for memory).
constexpr std::uint64_t kBandPixels = 1 << 18;
constexpr std::int32_t kMaxThreads = 8;

}  // namespace

std::vector<PixelRun> beyondCiede2000(const Image& a, const Image& b, double threshold,
                                      const std::vector<PixelRun>& candidates) {
    // Bands of whole runs, each judged on its own: candidate runs never touch in their row, so
    // neither do the runs of different bands, and the bands' runs joined in order are the runs
    // one pass would give.
    std::vector<std::size_t> starts{0};
    std::uint64_t pixels = 0;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        pixels += static_cast<std::uint64_t>(candidates[k].length);
        if (pixels >= kBandPixels && k + 1 < candidates.size()) {
            starts.push_back(k + 1);
            pixels = 0;
        }
    }
    starts.push_back(candidates.size());
    const auto bandCount = static_cast<std::int32_t>(starts.size() - 1);
    std::vector<std::vector<PixelRun>> changed(static_cast<std::size_t>(bandCount));
    const std::int32_t cores = helperThreadsAllowed() ? usableCores() : 1;
    const std::int32_t threads = std::clamp(std::min(cores, bandCount), 1, kMaxThreads);
    band_threads::runOnThreads(threads, [&](std::int32_t first, std::int32_t step) {
        DeltaJudge judge(threshold);
        for (std::int32_t band = first; band < bandCount; band += step) {
            const auto k = static_cast<std::size_t>(band);
            changed[k] = judgeRuns(a, b, judge, candidates.data() + starts[k],
                                   candidates.data() + starts[k + 1]);
        }
    });
    std::vector<PixelRun> joined = std::move(changed.front());
    for (std::size_t k = 1; k < changed.size(); ++k) {
        joined.insert(joined.end(), changed[k].begin(), changed[k].end());
    }
    return joined;
}

std::vector<PixelRun> changedByCiede2000(const Image& a, const Image& b, double threshold,
                                         const IgnoreMask& mask) {
    return beyondCiede2000(a, b, threshold, runChangePass(a, b, 0.0, mask).changed);
}

}  // namespace duoglance
