// The passes of the CIEDE2000 colour metric and of GMSD over the 3840 x 2160 screenshot-like and
// photo-like pairs, beside the YIQ pass they stand in for or are added to. The ciede2000 pass is
// what measureDifference runs for that metric: the one pass for the sums at YIQ threshold 0 (its
// runs: the pairs whose blended colours differ) and the CIEDE2000 verdicts on those runs; it
// should stay within 3 times the YIQ pass on the screenshot pair.
#include <benchmark/benchmark.h>

#include <utility>

#include "bench/bench_images.hpp"
#include "engine/change_pass.hpp"
#include "engine/ciede2000_pass.hpp"
#include "engine/figures.hpp"
#include "engine/gmsd.hpp"
#include "images/image_file.hpp"

namespace {

using duoglance::Image;

constexpr std::int32_t kWidth = 3840;
constexpr std::int32_t kHeight = 2160;

const std::pair<Image, Image>& pairOf(std::int64_t scene) {
    static const std::pair<Image, Image> pairs[] = {
        [] {
            const auto& files =
                duoglance::bench::pairFiles(duoglance::bench::Scene::photo, kWidth, kHeight);
            return std::pair{duoglance::loadImage(files.first), duoglance::loadImage(files.second)};
        }(),
        [] {
            const auto& files =
                duoglance::bench::pairFiles(duoglance::bench::Scene::screenshot, kWidth, kHeight);
            return std::pair{duoglance::loadImage(files.first), duoglance::loadImage(files.second)};
        }(),
    };
    return pairs[scene];
}

void sceneArguments(benchmark::internal::Benchmark* bench) {
    bench->ArgName("screenshot");  // 0 the photo-like pair, 1 the screenshot-like pair
    bench->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
}

void BM_changedPixelsYiq(benchmark::State& state) {
    const auto& [a, b] = pairOf(state.range(0));
    const duoglance::IgnoreMask none;
    for (auto _ : state) {
        benchmark::DoNotOptimize(duoglance::runChangePass(a, b, 0.1, none));
    }
}
BENCHMARK(BM_changedPixelsYiq)->Apply(sceneArguments);

// The same totals and runs with the changed pixels by ΔE00 > 2: the one pass at threshold 0 and
// the CIEDE2000 verdicts on its runs.
void BM_changedPixelsCiede2000(benchmark::State& state) {
    const auto& [a, b] = pairOf(state.range(0));
    const duoglance::IgnoreMask none;
    for (auto _ : state) {
        const auto totals = duoglance::runChangePass(a, b, 0.0, none);
        benchmark::DoNotOptimize(duoglance::beyondCiede2000(a, b, 2.0, totals.changed));
    }
}
BENCHMARK(BM_changedPixelsCiede2000)->Apply(sceneArguments);

// Every figure the command line's --json gives, by either metric.
void BM_measureDifferenceBy(benchmark::State& state, duoglance::ColourMetric metric) {
    const auto& [a, b] = pairOf(state.range(0));
    duoglance::MeasureOptions options;
    options.colourMetric = metric;
    options.threshold = metric == duoglance::ColourMetric::yiq ? 0.1 : 2.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(duoglance::measureDifference(a, b, options));
    }
}
BENCHMARK_CAPTURE(BM_measureDifferenceBy, yiq, duoglance::ColourMetric::yiq)->Apply(sceneArguments);
BENCHMARK_CAPTURE(BM_measureDifferenceBy, ciede2000, duoglance::ColourMetric::ciede2000)
    ->Apply(sceneArguments);

void BM_gmsd(benchmark::State& state) {
    const auto& [a, b] = pairOf(state.range(0));
    const duoglance::IgnoreMask none;
    for (auto _ : state) {
        benchmark::DoNotOptimize(duoglance::gmsd(a, b, none));
    }
}
BENCHMARK(BM_gmsd)->Apply(sceneArguments);

}  // namespace
