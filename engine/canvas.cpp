/*
 * Sorted run lists are merged, cut and filtered here in single forward walks that rely on storage
 * order. countAsChanged drives them: the forced runs lose their ignored pixels, join the changed
 * runs and leave the anti-aliased ones, and then count, share, bounds and regions are derived anew
 * from the result. The padding and mask functions work apart from that, copying rows between
 * buffers of different widths.
 */
#include "engine/canvas.hpp"

#include <algorithm>

#include "engine/figures.hpp"
#include "engine/regions.hpp"

namespace duoglance {

namespace {

bool before(const PixelRun& a, const PixelRun& b) {
    return a.y != b.y ? a.y < b.y : a.x < b.x;
}

// The pixels of either list, as runs in storage order; both lists are in storage order and a
// run never leaves its row.
std::vector<PixelRun> unite(const std::vector<PixelRun>& a, const std::vector<PixelRun>& b) {
    std::vector<PixelRun> out;
    out.reserve(a.size() + b.size());
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() || j < b.size()) {
        // The test for b's end comes first so that b[j] is never read past it. On equal starts b's
        // run goes first, which is harmless because the merge below keeps the farther end.
        const PixelRun& next =
            j == b.size() || (i < a.size() && before(a[i], b[j])) ? a[i++] : b[j++];
        // Touching runs join as well as overlapping ones: x 2 length 3 and x 5 length 2 become x 2
        // length 5.
        if (!out.empty() && out.back().y == next.y && out.back().x + out.back().length >= next.x) {
            // The maximum keeps a run that lies inside the previous one from shortening it.
            out.back().length =
                std::max(out.back().x + out.back().length, next.x + next.length) - out.back().x;
        } else {
            out.push_back(next);
        }
    }
    return out;
}

// The pixels of runs that cut does not hold; both in storage order.
std::vector<PixelRun> subtract(const std::vector<PixelRun>& runs,
                               const std::vector<PixelRun>& cut) {
    std::vector<PixelRun> out;
    std::size_t j = 0;
    for (PixelRun run : runs) {
        // Cuts that end at or before this run's start cannot reach a later run either, so j never
        // moves back.
        while (j < cut.size() &&
               (cut[j].y < run.y || (cut[j].y == run.y && cut[j].x + cut[j].length <= run.x))) {
            ++j;
        }
        // A separate index, because one cut may span several runs and must still be there for the
        // next one.
        for (std::size_t k = j;
             k < cut.size() && cut[k].y == run.y && run.length > 0 && cut[k].x < run.x + run.length;
             ++k) {
            if (cut[k].x > run.x) {
                out.push_back({run.y, run.x, cut[k].x - run.x});
            }
            const std::int32_t end = run.x + run.length;
            // What remains starts after the cut: x 2 length 8 cut by x 4 length 3 emits x 2 length
            // 2 and goes on as x 7 length 3. Capping at end makes the length 0 when the cut covers
            // the rest, which stops the loop.
            run.x = std::min(end, cut[k].x + cut[k].length);
            run.length = end - run.x;
        }
        if (run.length > 0) {
            out.push_back(run);
        }
    }
    return out;
}

// forced without the pixels mask ignores.
std::vector<PixelRun> notIgnored(const std::vector<PixelRun>& forced, const IgnoreMask* mask,
                                 std::size_t width) {
    if (mask == nullptr || mask->empty()) {
        return forced;
    }
    std::vector<PixelRun> kept;
    for (const PixelRun& run : forced) {
        // Rows are found by width, so the mask must be exactly as wide as the compared image.
        const std::uint8_t* row = mask->ignored.data() + static_cast<std::size_t>(run.y) * width;
        for (std::int32_t x = run.x; x < run.x + run.length; ++x) {
            if (row[x] != 0) {
                continue;
            }
            // An ignored pixel splits a run: x 0 length 5 with pixel 2 ignored gives x 0 length 2
            // and x 3 length 2.
            if (!kept.empty() && kept.back().y == run.y &&
                kept.back().x + kept.back().length == x) {
                ++kept.back().length;
            } else {
                kept.push_back({run.y, x, 1});
            }
        }
    }
    return kept;
}

}  // namespace

std::string_view sizeFitName(SizeFit fit) noexcept {
    switch (fit) {
        case SizeFit::overlap:
            return "overlap";
        case SizeFit::pad:
            return "pad";
        case SizeFit::fail:
            return "fail";
        case SizeFit::resample:
            break;
    }
    return "resample";
}

Image padImage(Image image, std::int32_t width, std::int32_t height) {
    // Neither side may shrink, or the row copies below would overrun the canvas.
    width = std::max(width, image.width);
    height = std::max(height, image.height);
    if (width == image.width && height == image.height) {
        return image;
    }
    Image canvas = initImage(width, height);
    const auto from = static_cast<std::size_t>(image.width);
    const auto to = static_cast<std::size_t>(width);
    for (std::size_t y = 0; y < static_cast<std::size_t>(image.height); ++y) {
        // Row starts differ between the two widths: from 3 wide to 5 wide, row 2 moves from offset
        // 6 to offset 10.
        std::copy_n(image.data.data() + y * from, from, canvas.data.data() + y * to);
    }
    return canvas;
}

std::vector<PixelRun> outsideRuns(std::int32_t width, std::int32_t height, std::int32_t commonWidth,
                                  std::int32_t commonHeight) {
    std::vector<PixelRun> runs;
    for (std::int32_t y = 0; y < height; ++y) {
        // Rows below the common area lie outside it over their whole width. A 5 x 3 canvas with a
        // 3 x 2 common area gives x 3 length 2 in rows 0 and 1, and x 0 length 5 in row 2.
        const std::int32_t from = y < commonHeight ? commonWidth : 0;
        if (from < width) {
            runs.push_back({y, from, width - from});
        }
    }
    return runs;
}

void countAsChanged(DifferenceFigures& figures, const std::vector<PixelRun>& forced,
                    const IgnoreMask* mask, std::int32_t width, std::size_t maxRegions) {
    if (forced.empty() || width <= 0) {
        return;
    }
    // An ignored pixel counts as equal everywhere, missing or not.
    const std::vector<PixelRun> kept = notIgnored(forced, mask, static_cast<std::size_t>(width));
    // The united runs must be in place first, since the count, bounds and regions below are all
    // read from them.
    figures.changedRuns = unite(figures.changedRuns, kept);
    figures.changedPixels = pixelsIn(figures.changedRuns);
    if (figures.antialiasedPixels) {
        // A forced pixel moves from one list to the other, so it is not counted in both.
        figures.antialiasedRuns = subtract(figures.antialiasedRuns, kept);
        figures.antialiasedPixels = pixelsIn(figures.antialiasedRuns);
    }
    figures.changedPercent = figures.pixels == 0
                                 ? 0.0
                                 : 100.0 * static_cast<double>(figures.changedPixels) /
                                       static_cast<double>(figures.pixels);
    figures.changedBounds = boundsOf(figures.changedRuns);
    RegionList regions = findRegions(figures.changedRuns, maxRegions);
    figures.regions = std::move(regions.largest);
    figures.regionCount = regions.count;
}

IgnoreMask placeMask(const IgnoreMask& mask, std::int32_t width, std::int32_t height,
                     const RowAlignment* rows) {
    IgnoreMask placed;
    placed.width = width;
    placed.height = height;
    // Zero means not ignored, so whatever no row is copied to takes part in the comparison.
    placed.ignored.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    const auto from = static_cast<std::size_t>(mask.width);
    const auto to = static_cast<std::size_t>(width);
    const auto copyRows = [&](std::int32_t source, std::int64_t target, std::int32_t count) {
        for (std::int32_t k = 0; k < count; ++k) {
            const auto* row = mask.ignored.data() + static_cast<std::size_t>(source + k) * from;
            const auto start =
                static_cast<std::ptrdiff_t>(static_cast<std::size_t>(target + k) * to);
            // The narrower width limits the copy: a wider mask loses its right-hand columns, a
            // narrower one leaves the rest at zero.
            std::copy_n(row, std::min(from, to), placed.ignored.begin() + start);
        }
    };
    if (rows == nullptr) {
        copyRows(0, 0, std::min(mask.height, height));
    } else {
        std::int64_t target = 0;
        for (const RowBand& band : rows->bands) {
            if (band.step != RowStep::inserted) {
                // No bound is checked here, so the heights of the bands must not add up to more
                // than height.
                copyRows(band.firstY, target, band.height);
            }
            // Inserted bands advance the target too: after 4 kept rows and 2 inserted ones, the
            // first image's row 4 lands on row 6.
            target += band.height;
        }
    }
    // Counted afresh, because cropping may have dropped ignored pixels.
    placed.count = static_cast<std::uint64_t>(
        std::count(placed.ignored.begin(), placed.ignored.end(), std::uint8_t{1}));
    return placed;
}

}  // namespace duoglance
