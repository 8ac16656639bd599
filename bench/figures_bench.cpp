// The figures of a comparison over 3840 x 2160 pairs, against memcpy of one image on one core:
// the fused change pass (count, bounds, largest difference, PSNR and the ratio's sum), region
// labelling, SSIM and the anti-aliasing pass, on pairs from identical to every pixel changed; and
// the pictures of the highlight and mask styles drawn from them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "bench/bench_images.hpp"
#include "engine/antialiasing.hpp"
#include "engine/change_pass.hpp"
#include "engine/figures.hpp"
#include "engine/picture_style.hpp"
#include "engine/regions.hpp"
#include "engine/ssim.hpp"
#include "images/image_file.hpp"

namespace {

using duoglance::Image;

constexpr std::int32_t kWidth = 3840;
constexpr std::int32_t kHeight = 2160;

Image noise(std::uint32_t seed) {
    Image image = duoglance::initImage(kWidth, kHeight);
    std::mt19937 random(seed);
    for (auto& p : image.data) {
        const auto bits = static_cast<std::uint32_t>(random()) | 0xFF000000u;  // opaque
        std::memcpy(p.data(), &bits, 4);
    }
    return image;
}

// A screenshot-like first image and a second with about 3000 changed pixels in 40 small spots.
std::pair<Image, Image> fewChanges() {
    const auto& files =
        duoglance::bench::pairFiles(duoglance::bench::Scene::screenshot, kWidth, kHeight);
    Image a = duoglance::loadImage(files.first);
    Image b = a;
    std::mt19937 random(3);
    for (int spot = 0; spot < 40; ++spot) {
        const auto x0 = static_cast<std::int32_t>(random() % (kWidth - 10));
        const auto y0 = static_cast<std::int32_t>(random() % (kHeight - 10));
        for (int k = 0; k < 75; ++k) {
            auto& p = b.data[static_cast<std::size_t>(y0 + k / 9) * kWidth +
                             static_cast<std::size_t>(x0 + k % 9)];
            p[0] = static_cast<std::uint8_t>(255 - p[0]);
        }
    }
    return {std::move(a), std::move(b)};
}

enum PairKind { identical, few, screenshot, photo, everyPixel };

const std::pair<Image, Image>& pairOf(int kind) {
    static std::vector<std::pair<Image, Image>> pairs = [] {
        std::vector<std::pair<Image, Image>> made;
        Image first = noise(1);
        made.emplace_back(first, first);
        made.push_back(fewChanges());
        for (const auto scene :
             {duoglance::bench::Scene::screenshot, duoglance::bench::Scene::photo}) {
            const auto& files = duoglance::bench::pairFiles(scene, kWidth, kHeight);
            made.emplace_back(duoglance::loadImage(files.first),
                              duoglance::loadImage(files.second));
        }
        made.emplace_back(std::move(first), noise(2));
        return made;
    }();
    return pairs[static_cast<std::size_t>(kind)];
}

void pairArguments(benchmark::internal::Benchmark* bench) {
    bench->ArgName("pair");  // 0 identical, 1 few changes, 2 screenshot, 3 photo, 4 every pixel
    for (int kind = identical; kind <= everyPixel; ++kind) {
        bench->Arg(kind);
    }
    bench->Unit(benchmark::kMillisecond);
}

// Bytes per second count the bytes of one input image, so the figures compare with memcpy's.
void setBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kHeight * 4);
}

void BM_memcpy(benchmark::State& state) {
    const Image& a = pairOf(identical).first;
    std::vector<std::uint8_t> target(a.byteCount());
    for (auto _ : state) {
        std::memcpy(target.data(), a.bytes(), target.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    setBytes(state);
}
BENCHMARK(BM_memcpy)->Unit(benchmark::kMillisecond);

void BM_changePass(benchmark::State& state) {
    const auto& [a, b] = pairOf(static_cast<int>(state.range(0)));
    const duoglance::IgnoreMask none;
    std::size_t changed = 0;
    for (auto _ : state) {
        const auto totals = duoglance::runChangePass(a, b, 0.1, none);
        changed = totals.changed.size();
        benchmark::DoNotOptimize(totals.squaredColourSum);
    }
    state.counters["runs"] = static_cast<double>(changed);
    setBytes(state);
}
BENCHMARK(BM_changePass)->Apply(pairArguments);

// The narrower ways, as on processors without AVX2 (SSE2) or any vectors (plain).
template <duoglance::detail::Kernel kernel>
void BM_changePassWith(benchmark::State& state) {
    const auto& [a, b] = pairOf(static_cast<int>(state.range(0)));
    const duoglance::IgnoreMask none;
    for (auto _ : state) {
        benchmark::DoNotOptimize(duoglance::detail::runChangePassWith(kernel, a, b, 0.1, none));
    }
    setBytes(state);
}
BENCHMARK(BM_changePassWith<duoglance::detail::Kernel::sse2>)
    ->Name("BM_changePassSse2")
    ->Apply(pairArguments);
BENCHMARK(BM_changePassWith<duoglance::detail::Kernel::plain>)
    ->Name("BM_changePassPlain")
    ->Apply(pairArguments);

void BM_findRegions(benchmark::State& state) {
    const auto& [a, b] = pairOf(static_cast<int>(state.range(0)));
    const auto runs = duoglance::runChangePass(a, b, 0.1, duoglance::IgnoreMask{}).changed;
    std::uint64_t count = 0;
    for (auto _ : state) {
        count = duoglance::findRegions(runs, 20).count;
        benchmark::DoNotOptimize(count);
    }
    state.counters["regions"] = static_cast<double>(count);
}
BENCHMARK(BM_findRegions)->Apply(pairArguments);

void BM_meanSsim(benchmark::State& state) {
    const auto& [a, b] = pairOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(duoglance::meanSsim(a, b, duoglance::IgnoreMask{}));
    }
}
BENCHMARK(BM_meanSsim)->Apply(pairArguments)->UseRealTime();

// Every window computed: what SSIM costs where every window meets a change. SSIM spreads its
// bands over the cores, so these count wall time.
void BM_meanSsimEveryWindow(benchmark::State& state) {
    const auto& [a, b] = pairOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            duoglance::detail::meanSsimEveryWindow(a, b, duoglance::IgnoreMask{}));
    }
}
BENCHMARK(BM_meanSsimEveryWindow)->Arg(few)->Unit(benchmark::kMillisecond)->UseRealTime();

// All figures with the command line's defaults (no SSIM), and with anti-aliasing left out.
void BM_measureDifference(benchmark::State& state) {
    const auto& [a, b] = pairOf(static_cast<int>(state.range(0)));
    duoglance::MeasureOptions options;
    for (auto _ : state) {
        benchmark::DoNotOptimize(duoglance::measureDifference(a, b, options));
    }
    setBytes(state);
}
BENCHMARK(BM_measureDifference)->Apply(pairArguments);

void BM_measureDifferenceWithoutAntialiasing(benchmark::State& state) {
    const auto& [a, b] = pairOf(static_cast<int>(state.range(0)));
    duoglance::MeasureOptions options;
    options.ignoreAntialiasing = true;
    for (auto _ : state) {
        benchmark::DoNotOptimize(duoglance::measureDifference(a, b, options));
    }
}
BENCHMARK(BM_measureDifferenceWithoutAntialiasing)->Apply(pairArguments);

// The anti-aliasing pass alone over the pair's changed runs (found once, outside the timing), in
// one band on one thread (spread 0) and in its bands over the helper threads (spread 1); pair 5 is
// the regraded photo pair, changed in every pixel.
void BM_antialiasingPass(benchmark::State& state) {
    static const std::pair<Image, Image> regraded = [] {
        const auto& files =
            duoglance::bench::pairFiles(duoglance::bench::Scene::regradedPhoto, kWidth, kHeight);
        return std::pair{duoglance::loadImage(files.first), duoglance::loadImage(files.second)};
    }();
    const int kind = static_cast<int>(state.range(0));
    const auto& [a, b] = kind > everyPixel ? regraded : pairOf(kind);
    const duoglance::IgnoreMask nothing;
    const auto changed = duoglance::runChangePass(a, b, 0.1, nothing).changed;
    const std::uint64_t band = state.range(1) == 0 ? std::numeric_limits<std::uint64_t>::max()
                                                   : duoglance::kAntialiasingBandPixels;
    for (auto _ : state) {
        benchmark::DoNotOptimize(duoglance::splitAntialiased(a, b, nothing, changed, band));
    }
    state.counters["changed"] = static_cast<double>(duoglance::pixelsIn(changed));
}
BENCHMARK(BM_antialiasingPass)
    ->ArgNames({"pair", "spread"})
    ->ArgsProduct({{photo, everyPixel, everyPixel + 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The pictures of the other difference styles, from the pair's classes (made once, outside the
// timing); the time includes making the new image.
void setTimePerPixel(benchmark::State& state) {
    // Seconds per pixel, printed with an SI prefix: "2.1n" is 2.1 ns.
    state.counters["s/pixel"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * kHeight,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

std::vector<duoglance::PixelClass> classesOf(const Image& a, const Image& b) {
    const duoglance::MeasureOptions options;
    return duoglance::classifyPixels(duoglance::measureDifference(a, b, options), options, kWidth,
                                     kHeight);
}

void BM_highlightPicture(benchmark::State& state) {
    const auto& [a, b] = pairOf(static_cast<int>(state.range(0)));
    const auto classes = classesOf(a, b);
    const duoglance::StyleOptions style;
    for (auto _ : state) {
        benchmark::DoNotOptimize(duoglance::highlightPicture(a, classes, style));
    }
    setTimePerPixel(state);
}
BENCHMARK(BM_highlightPicture)->Apply(pairArguments);

void BM_maskPicture(benchmark::State& state) {
    const auto& [a, b] = pairOf(static_cast<int>(state.range(0)));
    const auto classes = classesOf(a, b);
    const duoglance::StyleOptions style;
    for (auto _ : state) {
        benchmark::DoNotOptimize(duoglance::maskPicture(kWidth, kHeight, classes, style, true));
    }
    setTimePerPixel(state);
}
BENCHMARK(BM_maskPicture)->Apply(pairArguments);

}  // namespace
