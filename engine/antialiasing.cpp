#include "engine/antialiasing.hpp"

#include <algorithm>
#include <cstddef>

#include "engine/antialiased_pixel.hpp"
#include "engine/band_threads.hpp"
#include "images/helper_threads.hpp"

namespace duoglance {

namespace {

using antialiased_pixel::Grid;

// A cap for machines of many cores, as the library's matcher has: a 4K pair's 127 bands still
// give each of 16 threads about eight to even out.
constexpr std::int32_t kMaxThreads = 16;

// Where a band starts: pixel offset of run number run.
struct BandStart {
    std::size_t run;
    std::int32_t offset;
};

// Adds the length pixels from (x, y) on to runs, lengthening the last run when they follow it in
// its row.
void append(std::vector<PixelRun>& runs, std::int32_t y, std::int32_t x, std::int32_t length) {
    if (!runs.empty() && runs.back().y == y && runs.back().x + runs.back().length == x) {
        runs.back().length += length;
    } else {
        runs.push_back({y, x, length});
    }
}

// The brightness keys (antialiased_pixel::brightnessKey) of the rows above, of and below the
// pixels judged, for both images, from the column left of the first to the one right of the last.
struct RowKeys {
    std::vector<std::int64_t> keys;
    std::size_t stride = 0;

    template <typename FirstReader, typename SecondReader>
    void fill(const FirstReader& first, const SecondReader& second, Grid grid, std::int32_t y,
              std::int32_t from, std::int32_t to) {
        stride = static_cast<std::size_t>(to - from) + 2;
        keys.resize(6 * stride);
        for (std::int32_t row = 0; row < 3; ++row) {
            antialiased_pixel::fillKeys(first, grid, y - 1 + row, from - 1, to + 1,
                                        keys.data() + static_cast<std::size_t>(row) * stride);
            antialiased_pixel::fillKeys(second, grid, y - 1 + row, from - 1, to + 1,
                                        keys.data() + static_cast<std::size_t>(3 + row) * stride);
        }
    }
    // Row 0 to 2 of the first image, 3 to 5 of the second, at the column of the i-th pixel.
    const std::int64_t* at(int row, std::size_t i) const noexcept {
        return keys.data() + static_cast<std::size_t>(row) * stride + i + 1;
    }
};

// Pixels x to end - 1 of row y by the per-pixel test, which clips the neighbourhood to the image.
template <typename FirstReader, typename SecondReader>
void splitOnBorder(const FirstReader& first, const SecondReader& second, Grid grid, std::int32_t y,
                   std::int32_t x, std::int32_t end, AntialiasingSplit& out) {
    for (; x < end; ++x) {
        const bool aa = antialiased_pixel::slopeAt(first, second, x, y, grid) ||
                        antialiased_pixel::slopeAt(second, first, x, y, grid);
        append(aa ? out.antialiased : out.changed, y, x, 1);
    }
}

// Pixels x to end - 1 of row y: those on the image's border one by one, the rest by their keys.
template <typename FirstReader, typename SecondReader>
void splitPixels(const FirstReader& first, const SecondReader& second, Grid grid, std::int32_t y,
                 std::int32_t x, std::int32_t end, RowKeys& rows, AntialiasingSplit& out) {
    const std::int32_t from = std::max(x, 1);
    const std::int32_t to = std::min(end, grid.width - 1);
    if (y == 0 || y + 1 >= grid.height || from >= to) {
        splitOnBorder(first, second, grid, y, x, end, out);
        return;
    }
    splitOnBorder(first, second, grid, y, x, from, out);
    rows.fill(first, second, grid, y, from, to);
    for (std::int32_t px = from; px < to; ++px) {
        const auto i = static_cast<std::size_t>(px - from);
        const bool aa = antialiased_pixel::slopeByKeys(rows.at(0, i), rows.at(1, i), rows.at(2, i),
                                                       first, second, px, y, grid) ||
                        antialiased_pixel::slopeByKeys(rows.at(3, i), rows.at(4, i), rows.at(5, i),
                                                       second, first, px, y, grid);
        append(aa ? out.antialiased : out.changed, y, px, 1);
    }
    splitOnBorder(first, second, grid, y, to, end, out);
}

template <typename FirstReader, typename SecondReader>
AntialiasingSplit splitBand(const FirstReader& first, const SecondReader& second, Grid grid,
                            const std::vector<PixelRun>& changed, BandStart from, BandStart to) {
    AntialiasingSplit out;
    RowKeys rows;
    for (std::size_t k = from.run; k <= to.run && k < changed.size(); ++k) {
        const PixelRun& run = changed[k];
        const std::int32_t begin = run.x + (k == from.run ? from.offset : 0);
        const std::int32_t end = run.x + (k == to.run ? to.offset : run.length);
        splitPixels(first, second, grid, run.y, begin, end, rows, out);
    }
    return out;
}

// Cuts the runs into bands of bandPixels pixels (the last one shorter); a run may be cut.
std::vector<BandStart> bandStarts(const std::vector<PixelRun>& changed, std::uint64_t bandPixels) {
    const std::uint64_t size = std::max<std::uint64_t>(bandPixels, 1);
    std::vector<BandStart> starts{{0, 0}};
    std::uint64_t left = size;  // pixels until the next cut
    for (std::size_t k = 0; k < changed.size(); ++k) {
        const auto length = static_cast<std::uint64_t>(changed[k].length);
        std::uint64_t offset = 0;
        while (length - offset >= left) {
            offset += left;
            left = size;
            starts.push_back(offset == length ? BandStart{k + 1, 0}
                                              : BandStart{k, static_cast<std::int32_t>(offset)});
        }
        left -= length - offset;
    }
    if (starts.size() == 1 || starts.back().run != changed.size()) {
        starts.push_back({changed.size(), 0});
    }
    return starts;
}

// The bands' runs in order: where a band's first run continues the run before it (a run cut at
// the band's start), the two join, as one pass would have made them.
void joinInto(std::vector<PixelRun>& joined, const std::vector<PixelRun>& band) {
    auto from = band.begin();
    if (from != band.end()) {
        append(joined, from->y, from->x, from->length);
        ++from;
    }
    joined.insert(joined.end(), from, band.end());
}

template <typename FirstReader, typename SecondReader>
AntialiasingSplit splitInBands(const FirstReader& first, const SecondReader& second, Grid grid,
                               const std::vector<PixelRun>& changed, std::uint64_t bandPixels) {
    const std::vector<BandStart> starts = bandStarts(changed, bandPixels);
    const auto bandCount = static_cast<std::int32_t>(starts.size() - 1);
    if (bandCount <= 1) {
        return splitBand(first, second, grid, changed, starts.front(), starts.back());
    }
    std::vector<AntialiasingSplit> bands(static_cast<std::size_t>(bandCount));
    const std::int32_t cores = helperThreadsAllowed() ? usableCores() : 1;
    const std::int32_t threads = std::clamp(std::min(cores, bandCount), 1, kMaxThreads);
    // Bands dealt out in turn: the cost of a pixel varies with the picture, and neighbouring
    // bands tend to cost alike.
    band_threads::runOnThreads(threads, [&](std::int32_t firstBand, std::int32_t step) {
        for (std::int32_t band = firstBand; band < bandCount; band += step) {
            const auto k = static_cast<std::size_t>(band);
            bands[k] = splitBand(first, second, grid, changed, starts[k], starts[k + 1]);
        }
    });
    AntialiasingSplit joined = std::move(bands.front());
    for (std::size_t k = 1; k < bands.size(); ++k) {
        joinInto(joined.changed, bands[k].changed);
        joinInto(joined.antialiased, bands[k].antialiased);
    }
    return joined;
}

}  // namespace

AntialiasingSplit splitAntialiased(const Image& a, const Image& b, const IgnoreMask& mask,
                                   const std::vector<PixelRun>& changed, std::uint64_t bandPixels) {
    const Grid grid{a.width, a.height};
    const antialiased_pixel::PlainReader first{a.data.data()};
    if (mask.empty()) {
        const antialiased_pixel::PlainReader second{b.data.data()};
        return splitInBands(first, second, grid, changed, bandPixels);
    }
    const PixelSource substituted{&b, &a, mask.ignored.data()};
    const antialiased_pixel::SourceReader second{substituted};
    return splitInBands(first, second, grid, changed, bandPixels);
}

}  // namespace duoglance
