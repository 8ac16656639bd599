// Each resampling method at 4K -> 1080p and back, in nanoseconds per target pixel.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>

#include "engine/resize.hpp"

namespace {

using duoglance::Image;
using duoglance::ResizeMethod;

// Random bytes, so that no method gains from uniform areas; made once per size.
const Image& randomSource(std::int32_t width) {
    static const auto make = [](std::int32_t w, std::int32_t h) {
        Image image = duoglance::initImage(w, h);
        std::mt19937 random(42);
        for (auto& p : image.data) {
            const auto bits = static_cast<std::uint32_t>(random());
            p = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                 static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
        }
        return image;
    };
    static const Image big = make(3840, 2160);
    static const Image small = make(1920, 1080);
    return width == big.width ? big : small;
}

template <typename Resize>
void run(benchmark::State& state, Resize resize) {
    const auto sw = static_cast<std::int32_t>(state.range(0));
    const auto tw = static_cast<std::int32_t>(state.range(2));
    const auto th = static_cast<std::int32_t>(state.range(3));
    const Image& source = randomSource(sw);
    for (auto _ : state) {
        Image out = resize(source, tw, th);
        benchmark::DoNotOptimize(out.data.data());
        benchmark::ClobberMemory();
    }
    // the inverted rate is seconds per target pixel, shown with its prefix ("2.5ns")
    state.counters["per_pixel"] = benchmark::Counter(
        static_cast<double>(tw) * th,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void byMethod(benchmark::State& state, ResizeMethod method) {
    run(state, [method](const Image& s, std::int32_t w, std::int32_t h) {
        return duoglance::resizeImage(s, w, h, method);
    });
}

void nearestFloat(benchmark::State& state) {
    run(state, duoglance::resizeNearestFloat);
}

// The floor every method stands on: making the target image and writing each pixel once.
void targetOnly(benchmark::State& state) {
    run(state, [](const Image&, std::int32_t w, std::int32_t h) {
        Image out = duoglance::initImage(w, h);
        std::fill(out.data.begin(), out.data.end(), duoglance::Pixel{1, 2, 3, 4});
        return out;
    });
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Args({3840, 2160, 1920, 1080})->Args({1920, 1080, 3840, 2160});
    b->ArgNames({"sw", "sh", "tw", "th"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(targetOnly)->Apply(sizes);
BENCHMARK_CAPTURE(byMethod, neighbour, ResizeMethod::neighbour)->Apply(sizes);
BENCHMARK(nearestFloat)->Apply(sizes);
BENCHMARK_CAPTURE(byMethod, bilinear, ResizeMethod::bilinear)->Apply(sizes);
BENCHMARK_CAPTURE(byMethod, trilinear, ResizeMethod::trilinear)->Apply(sizes);
BENCHMARK_CAPTURE(byMethod, bicubic, ResizeMethod::bicubic)->Apply(sizes);

}  // namespace
