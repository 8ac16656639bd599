#include "engine/shift_search.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <thread>

#include "images/helper_threads.hpp"

namespace duoglance {

namespace {

// More threads than this gain little: the search then waits for memory.
constexpr int kMaxThreads = 8;
// Fewer changed pixels than this per thread are not worth starting one for.
constexpr std::uint64_t kPixelsPerThread = 16384;
// Bands per thread, so that a thread whose bands are cheap takes more of them.
constexpr int kBandsPerThread = 4;

struct Search {
    const Image& a;
    const Image& b;
    const std::uint8_t* ignored;  // one byte per pixel, non-zero to leave out; null for none
    int tolerance;
};

// Whether p is within the threshold of a pixel of other at Chebyshev distance 1 to the
// tolerance from (x, y), outside the ignored pixels. Ring by ring outwards: a pixel moved by one
// is settled by its eight nearest neighbours.
template <typename Within>
bool foundNear(const Search& s, const Image& other, const Pixel& p, std::int32_t x, std::int32_t y,
               const Within& within) {
    const std::int32_t width = other.width;
    const std::int32_t height = other.height;
    const auto test = [&](std::int32_t px, std::int32_t py) {
        const std::size_t k = static_cast<std::size_t>(py) * static_cast<std::size_t>(width) +
                              static_cast<std::size_t>(px);
        return (s.ignored == nullptr || s.ignored[k] == 0) && within(p, other.data[k]);
    };
    for (std::int32_t d = 1; d <= s.tolerance; ++d) {
        const std::int32_t left = std::max(x - d, 0);
        const std::int32_t right = std::min(x + d, width - 1);
        for (const std::int32_t py : {y - d, y + d}) {
            if (py < 0 || py >= height) {
                continue;
            }
            for (std::int32_t px = left; px <= right; ++px) {
                if (test(px, py)) {
                    return true;
                }
            }
        }
        const std::int32_t top = std::max(y - d + 1, 0);
        const std::int32_t bottom = std::min(y + d - 1, height - 1);
        for (const std::int32_t px : {x - d, x + d}) {
            if (px < 0 || px >= width) {
                continue;
            }
            for (std::int32_t py = top; py <= bottom; ++py) {
                if (test(px, py)) {
                    return true;
                }
            }
        }
    }
    return false;
}

void append(std::vector<PixelRun>& runs, std::int32_t y, std::int32_t x) {
    if (!runs.empty() && runs.back().y == y && runs.back().x + runs.back().length == x) {
        ++runs.back().length;
    } else {
        runs.push_back({y, x, 1});
    }
}

// Runs first to last - 1 of changed, split.
template <typename Within>
void splitBand(const Search& s, const PixelRun* first, const PixelRun* last, ShiftSplit& out,
               const Within& within) {
    const auto width = static_cast<std::size_t>(s.a.width);
    for (const PixelRun* run = first; run != last; ++run) {
        for (std::int32_t x = run->x; x < run->x + run->length; ++x) {
            const std::size_t k =
                static_cast<std::size_t>(run->y) * width + static_cast<std::size_t>(x);
            const bool shifted = foundNear(s, s.b, s.a.data[k], x, run->y, within) &&
                                 foundNear(s, s.a, s.b.data[k], x, run->y, within);
            append(shifted ? out.shifted : out.changed, run->y, x);
        }
    }
}

// Where each band of runs begins, the pixels shared about equally; bands + 1 entries.
std::vector<std::size_t> bandStarts(const std::vector<PixelRun>& runs, std::uint64_t pixels,
                                    int bands) {
    std::vector<std::size_t> starts{0};
    std::uint64_t taken = 0;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const auto band = static_cast<std::uint64_t>(starts.size());
        if (taken * static_cast<std::uint64_t>(bands) >= band * pixels &&
            static_cast<int>(starts.size()) < bands && r > starts.back()) {
            starts.push_back(r);
        }
        taken += static_cast<std::uint64_t>(runs[r].length);
    }
    starts.push_back(runs.size());
    return starts;
}

// take(band) for every band, spread over threads helper threads and this one; a helper that
// cannot be had leaves its bands to this thread.
template <typename Take>
void takeOnThreads(int threads, std::size_t bands, Take take) {
    const auto every = [&](std::size_t first, std::size_t step) {
        for (std::size_t band = first; band < bands; band += step) {
            take(band);
        }
    };
    std::vector<std::thread> helpers;
    int started = 1;
    for (; started < threads; ++started) {
        try {
            helpers.emplace_back(every, static_cast<std::size_t>(started),
                                 static_cast<std::size_t>(threads));
        } catch (const std::system_error&) {
            break;
        }
    }
    for (int first = started; first < threads; ++first) {
        every(static_cast<std::size_t>(first), static_cast<std::size_t>(threads));
    }
    every(0, static_cast<std::size_t>(threads));
    for (std::thread& helper : helpers) {
        helper.join();
    }
}

template <typename Within>
ShiftSplit splitWith(const Image& a, const Image& b, const IgnoreMask& mask, int tolerance,
                     const std::vector<PixelRun>& changed, const Within& within) {
    ShiftSplit split;
    if (tolerance <= 0 || changed.empty()) {
        split.changed = changed;
        return split;
    }
    const Search s{a, b, mask.empty() ? nullptr : mask.ignored.data(),
                   std::min(tolerance, kMaxShiftTolerance)};
    std::uint64_t pixels = 0;
    for (const PixelRun& run : changed) {
        pixels += static_cast<std::uint64_t>(run.length);
    }
    const int cores = helperThreadsAllowed() ? usableCores() : 1;
    const auto wanted = static_cast<int>(std::min<std::uint64_t>(
        pixels / kPixelsPerThread + 1, static_cast<std::uint64_t>(kMaxThreads)));
    const int threads = std::clamp(std::min(cores, wanted), 1, kMaxThreads);
    const std::vector<std::size_t> starts = bandStarts(changed, pixels, threads * kBandsPerThread);
    // Each band splits its own runs; the bands' runs joined in order are the whole split, since
    // no two changed runs touch and a band holds whole runs.
    std::vector<ShiftSplit> parts(starts.size() - 1);
    takeOnThreads(threads, parts.size(), [&](std::size_t band) {
        splitBand(s, changed.data() + starts[band], changed.data() + starts[band + 1], parts[band],
                  within);
    });
    for (const ShiftSplit& part : parts) {
        split.changed.insert(split.changed.end(), part.changed.begin(), part.changed.end());
        split.shifted.insert(split.shifted.end(), part.shifted.begin(), part.shifted.end());
    }
    return split;
}

}  // namespace

YiqWithin::YiqWithin(double maxDelta) noexcept : maxDelta_(maxDelta) {
    // As the change pass bounds it (engine/change_pass_kernels.hpp), capped at the largest square.
    constexpr double kMaxSquare = 3.0 * 255.0 * 255.0;
    const auto bound = [&](double perSquare) {
        const double value = maxDelta / perSquare;
        return value >= kMaxSquare ? static_cast<int>(kMaxSquare)
                                   : static_cast<int>(std::floor(value));
    };
    low_ = bound(detail::kLargestDeltaPerSquare);
    high_ = bound(detail::kLeastDeltaPerSquare);
}

ShiftSplit splitShifted(const Image& a, const Image& b, const IgnoreMask& mask, int tolerance,
                        const std::vector<PixelRun>& changed, const YiqWithin& within) {
    return splitWith(a, b, mask, tolerance, changed, within);
}

}  // namespace duoglance
