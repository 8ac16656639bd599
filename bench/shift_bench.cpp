// The shift tolerance's search over 3840 x 2160 pairs: a screenshot against itself moved right by
// one pixel (text a renderer shifted), a photo against itself moved alike at threshold 0 (every
// pixel whose neighbour differs at all changes: the most the search meets), and the photo pair of
// bench/bench_images.hpp (a few changed regions). Each is timed as the whole figures with and
// without a tolerance, so the search's cost is the difference; the search runs in bands on helper
// threads, so these count wall time.
#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

#include "bench/bench_images.hpp"
#include "engine/figures.hpp"
#include "images/image_file.hpp"

namespace {

using duoglance::Image;

constexpr std::int32_t kWidth = 3840;
constexpr std::int32_t kHeight = 2160;

// image with every row moved right by one pixel, its first column kept.
Image movedRight(const Image& image) {
    Image moved = image;
    for (std::int32_t y = 0; y < image.height; ++y) {
        const auto row = static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width);
        for (std::int32_t x = 1; x < image.width; ++x) {
            moved.data[row + static_cast<std::size_t>(x)] =
                image.data[row + static_cast<std::size_t>(x - 1)];
        }
    }
    return moved;
}

enum PairKind { screenshotMoved, photoMoved, photoPair };

const std::pair<Image, Image>& pairOf(std::int64_t kind) {
    static const std::vector<std::pair<Image, Image>> pairs = [] {
        std::vector<std::pair<Image, Image>> made;
        const auto& screen =
            duoglance::bench::pairFiles(duoglance::bench::Scene::screenshot, kWidth, kHeight);
        const auto& photo =
            duoglance::bench::pairFiles(duoglance::bench::Scene::photo, kWidth, kHeight);
        Image screenFirst = duoglance::loadImage(screen.first);
        Image screenMoved = movedRight(screenFirst);
        made.emplace_back(std::move(screenFirst), std::move(screenMoved));
        Image photoFirst = duoglance::loadImage(photo.first);
        Image photoMovedImage = movedRight(photoFirst);
        made.emplace_back(photoFirst, std::move(photoMovedImage));
        made.emplace_back(std::move(photoFirst), duoglance::loadImage(photo.second));
        return made;
    }();
    return pairs[static_cast<std::size_t>(kind)];
}

// pair: 0 screenshot moved by one, 1 photo moved by one (threshold 0), 2 photo pair; tolerance 0
// (no search), 1, 2 or 8.
void BM_measureWithShiftTolerance(benchmark::State& state) {
    const auto& [a, b] = pairOf(state.range(0));
    duoglance::MeasureOptions options;
    options.shiftTolerance = static_cast<int>(state.range(1));
    // At the default threshold the smooth photo moved by one changes nowhere.
    options.threshold = state.range(0) == photoMoved ? 0.0 : options.threshold;
    duoglance::DifferenceFigures figures;
    for (auto _ : state) {
        figures = duoglance::measureDifference(a, b, options);
        benchmark::DoNotOptimize(figures.changedPixels);
    }
    state.counters["changed"] = static_cast<double>(figures.changedPixels);
    state.counters["shifted"] = static_cast<double>(figures.shiftedPixels.value_or(0));
}
BENCHMARK(BM_measureWithShiftTolerance)
    ->ArgNames({"pair", "tolerance"})
    ->ArgsProduct({{screenshotMoved, photoMoved, photoPair}, {0, 1, 2, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
