// Comparisons of full-page screenshots of different heights, 1920 x 20000: the row alignment
// (hashing every row once, then Myers' search), the aligned frame, and the figures on it,
// against the figures of an equal-size pair; and the canvas of --size-mismatch pad and overlap.
// The page is made here: paragraphs of text-like marks on white, 54 rows each with 18 blank.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>

#include "engine/canvas.hpp"
#include "engine/figures.hpp"
#include "engine/row_alignment.hpp"
#include "front/fitted_pair.hpp"
#include "images/pixel_buffer.hpp"

namespace {

using duoglance::Image;
using duoglance::Pixel;

constexpr std::int32_t kWidth = 1920;
constexpr std::int32_t kHeight = 20000;

// Rows [from, to) of image filled like paragraphs of text, each block from its own seed.
void drawParagraphs(Image& image, std::int32_t from, std::int32_t to, std::uint32_t seed) {
    std::mt19937 random(seed);
    for (std::int32_t y = from; y < to; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * kWidth;
        std::fill_n(image.data.data() + row, kWidth, Pixel{255, 255, 255, 255});
        if ((y - from) % 72 >= 54) {
            continue;  // the gap between paragraphs
        }
        if ((y - from) % 72 == 0) {
            random.seed(seed + static_cast<std::uint32_t>(y));
        }
        for (std::int32_t x = 40; x < kWidth - 40;
             x += 1 + static_cast<std::int32_t>(random() % 3)) {
            const auto ink = static_cast<std::uint8_t>(random() % 200);
            image.data[row + static_cast<std::size_t>(x)] = Pixel{ink, ink, ink, 255};
        }
    }
}

const Image& page() {
    static const Image image = [] {
        Image made = duoglance::initImage(kWidth, kHeight);
        drawParagraphs(made, 0, kHeight, 7);
        return made;
    }();
    return image;
}

// The page with a 120-row banner inserted at row 3000 and 432 rows (six paragraphs) removed at
// row 12000: 19688 rows high.
const Image& editedPage() {
    static const Image image = [] {
        const Image& base = page();
        const std::int32_t height = kHeight + 120 - 432;
        Image made = duoglance::initImage(kWidth, height);
        const auto rows = [](std::int32_t count) {
            return static_cast<std::size_t>(count) * kWidth;
        };
        std::copy_n(base.data.data(), rows(3000), made.data.data());
        std::fill_n(made.data.data() + rows(3000), rows(120), Pixel{246, 213, 92, 255});
        std::copy_n(base.data.data() + rows(3000), rows(12000 - 3000),
                    made.data.data() + rows(3120));
        std::copy_n(base.data.data() + rows(12432), rows(kHeight - 12432),
                    made.data.data() + rows(12120));
        return made;
    }();
    return image;
}

// The page with 1000 rows from 5000 on drawn anew: 2000 rows of difference for the first
// stage, the bound's worst case, and a 1000 by 1000 gap for the second.
const Image& repaintedPage() {
    static const Image image = [] {
        Image made = page();
        drawParagraphs(made, 5000, 6000, 99);
        return made;
    }();
    return image;
}

void BM_alignRows(benchmark::State& state) {
    const Image& second = state.range(0) == 0 ? editedPage() : repaintedPage();
    for (auto _ : state) {
        auto rows = duoglance::alignRows(page(), second, 0.1);
        benchmark::DoNotOptimize(rows);
    }
    state.SetLabel(state.range(0) == 0 ? "banner and removed paragraphs" : "1000 rows repainted");
}
BENCHMARK(BM_alignRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// What --align-rows adds and costs in all: the alignment, the frame, the figures on it. With
// 1, the frame's blocks are kept between runs, as folder mode keeps them: what is left is the
// work, without the system's clearing of some 300 MB of fresh pages.
void BM_alignedFigures(benchmark::State& state) {
    duoglance::keepFreedImageBlocks(state.range(0) == 0 ? 0 : std::size_t{1} << 30);
    for (auto _ : state) {
        auto pair = duoglance::fitPair(page(), editedPage(), duoglance::SizeFit::pad, true,
                                       duoglance::ColourMetric::yiq, 0.1);
        auto figures = duoglance::measureDifference(pair->first, pair->second, {});
        duoglance::countAsChanged(figures, pair->forced, nullptr, kWidth, 20);
        benchmark::DoNotOptimize(figures);
    }
    duoglance::keepFreedImageBlocks(0);
    state.SetLabel(state.range(0) == 0 ? "fresh pages" : "kept blocks");
}
BENCHMARK(BM_alignedFigures)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: the figures of the page against itself repainted, of one size.
void BM_equalSizeFigures(benchmark::State& state) {
    for (auto _ : state) {
        auto figures = duoglance::measureDifference(page(), repaintedPage(), {});
        benchmark::DoNotOptimize(figures);
    }
}
BENCHMARK(BM_equalSizeFigures)->Unit(benchmark::kMillisecond)->UseRealTime();

// --size-mismatch pad (0) and overlap (1): the canvas and the figures on it, on fresh pages or
// with the blocks kept (1) as above. Unaligned, the text below the banner has moved: most rows
// are changed, and the regions of overlap are labelled twice (once more with the missing
// pixels).
void BM_canvasFigures(benchmark::State& state) {
    const auto fit = state.range(0) == 0 ? duoglance::SizeFit::pad : duoglance::SizeFit::overlap;
    duoglance::keepFreedImageBlocks(state.range(1) == 0 ? 0 : std::size_t{1} << 30);
    for (auto _ : state) {
        auto pair =
            duoglance::fitPair(page(), editedPage(), fit, false, duoglance::ColourMetric::yiq, 0.1);
        auto figures = duoglance::measureDifference(pair->first, pair->second, {});
        duoglance::countAsChanged(figures, pair->forced, nullptr, kWidth, 20);
        benchmark::DoNotOptimize(figures);
    }
    duoglance::keepFreedImageBlocks(0);
    state.SetLabel(std::string(state.range(0) == 0 ? "pad" : "overlap") +
                   (state.range(1) == 0 ? ", fresh pages" : ", kept blocks"));
}
BENCHMARK(BM_canvasFigures)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
