#include "engine/canvas.hpp"

#include <algorithm>

#include "engine/figures.hpp"
#include "engine/regions.hpp"

namespace duoglance {

namespace {

enum Mark : std::uint8_t { kSame = 0, kChanged = 1, kAntialiased = 2 };

void mark(std::vector<std::uint8_t>& marks, const std::vector<PixelRun>& runs, std::size_t width,
          std::uint8_t value) {
    for (const PixelRun& run : runs) {
        const std::size_t start = static_cast<std::size_t>(run.y) * width + run.x;
        std::fill_n(marks.begin() + static_cast<std::ptrdiff_t>(start), run.length, value);
    }
}

std::vector<PixelRun> runsOf(const std::vector<std::uint8_t>& marks, std::size_t width,
                             std::uint8_t value, std::uint64_t& count) {
    std::vector<PixelRun> runs;
    count = 0;
    for (std::size_t k = 0; k < marks.size(); ++k) {
        if (marks[k] != value) {
            continue;
        }
        const auto y = static_cast<std::int32_t>(k / width);
        const auto x = static_cast<std::int32_t>(k % width);
        if (!runs.empty() && runs.back().y == y && runs.back().x + runs.back().length == x) {
            ++runs.back().length;
        } else {
            runs.push_back({y, x, 1});
        }
        ++count;
    }
    return runs;
}

}  // namespace

std::string_view sizeFitName(SizeFit fit) noexcept {
    switch (fit) {
        case SizeFit::overlap:
            return "overlap";
        case SizeFit::pad:
            return "pad";
        case SizeFit::resample:
            break;
    }
    return "resample";
}

Image padImage(const Image& image, std::int32_t width, std::int32_t height) {
    width = std::max(width, image.width);
    height = std::max(height, image.height);
    if (width == image.width && height == image.height) {
        return image;
    }
    Image canvas = initImage(width, height);
    const auto from = static_cast<std::size_t>(image.width);
    const auto to = static_cast<std::size_t>(width);
    for (std::size_t y = 0; y < static_cast<std::size_t>(image.height); ++y) {
        std::copy_n(image.data.data() + y * from, from, canvas.data.data() + y * to);
    }
    return canvas;
}

std::vector<PixelRun> outsideRuns(std::int32_t width, std::int32_t height,
                                  std::int32_t commonWidth, std::int32_t commonHeight) {
    std::vector<PixelRun> runs;
    for (std::int32_t y = 0; y < height; ++y) {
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
    const auto w = static_cast<std::size_t>(width);
    std::vector<std::uint8_t> marks(static_cast<std::size_t>(figures.pixels), kSame);
    mark(marks, figures.changedRuns, w, kChanged);
    mark(marks, figures.antialiasedRuns, w, kAntialiased);
    const bool ignoring = mask != nullptr && !mask->empty();
    for (const PixelRun& run : forced) {
        const std::size_t start = static_cast<std::size_t>(run.y) * w + run.x;
        for (std::size_t k = start; k < start + static_cast<std::size_t>(run.length); ++k) {
            // An ignored pixel counts as equal everywhere, missing or not.
            if (!ignoring || mask->ignored[k] == 0) {
                marks[k] = kChanged;
            }
        }
    }
    figures.changedRuns = runsOf(marks, w, kChanged, figures.changedPixels);
    if (figures.antialiasedPixels) {
        std::uint64_t antialiased = 0;
        figures.antialiasedRuns = runsOf(marks, w, kAntialiased, antialiased);
        figures.antialiasedPixels = antialiased;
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
    placed.ignored.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    const auto from = static_cast<std::size_t>(mask.width);
    const auto to = static_cast<std::size_t>(width);
    const auto copyRows = [&](std::int32_t source, std::int64_t target, std::int32_t count) {
        for (std::int32_t k = 0; k < count; ++k) {
            const auto* row = mask.ignored.data() + static_cast<std::size_t>(source + k) * from;
            const auto start = static_cast<std::ptrdiff_t>(static_cast<std::size_t>(target + k) * to);
            std::copy_n(row, std::min(from, to), placed.ignored.begin() + start);
        }
    };
    if (rows == nullptr) {
        copyRows(0, 0, std::min(mask.height, height));
    } else {
        std::int64_t target = 0;
        for (const RowBand& band : rows->bands) {
            if (band.step != RowStep::inserted) {
                copyRows(band.firstY, target, band.height);
            }
            target += band.height;
        }
    }
    placed.count = static_cast<std::uint64_t>(
        std::count(placed.ignored.begin(), placed.ignored.end(), std::uint8_t{1}));
    return placed;
}

}  // namespace duoglance
