// The two engine passes over a 3840 x 2160 pair, against memcpy of the same bytes on one core.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/difference.hpp"

namespace {

using duoglance::Image;

constexpr std::int32_t kWidth = 3840;
constexpr std::int32_t kHeight = 2160;

Image noise(std::uint32_t seed) {
    Image image = duoglance::initImage(kWidth, kHeight);
    std::mt19937 random(seed);
    for (auto& p : image.data) {
        const auto bits = static_cast<std::uint32_t>(random());
        std::memcpy(p.data(), &bits, 4);
    }
    return image;
}

const Image& first() {
    static const Image image = noise(1);
    return image;
}
const Image& second() {
    static const Image image = noise(2);
    return image;
}

// Bytes per second count the bytes of one input image, so the three figures compare directly.
void setBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(first().byteCount()));
}

void BM_memcpy(benchmark::State& state) {
    std::vector<std::uint8_t> target(first().byteCount());
    for (auto _ : state) {
        std::memcpy(target.data(), first().bytes(), target.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    setBytes(state);
}
BENCHMARK(BM_memcpy)->Unit(benchmark::kMillisecond);

void BM_diffImage(benchmark::State& state) {
    for (auto _ : state) {
        Image difference = duoglance::diffImage(first(), second());
        benchmark::DoNotOptimize(difference.data.data());
    }
    setBytes(state);
}
BENCHMARK(BM_diffImage)->Unit(benchmark::kMillisecond);

// The pass alone, into a buffer that is already mapped: what the loop itself costs.
void BM_absDiffBytes(benchmark::State& state) {
    std::vector<std::uint8_t> target(first().byteCount());
    for (auto _ : state) {
        duoglance::detail::absDiffBytes(first().bytes(), second().bytes(), target.data(),
                                        target.size());
        benchmark::ClobberMemory();
    }
    setBytes(state);
}
BENCHMARK(BM_absDiffBytes)->Unit(benchmark::kMillisecond);

void BM_absDiffBytesPlain(benchmark::State& state) {
    std::vector<std::uint8_t> target(first().byteCount());
    for (auto _ : state) {
        duoglance::detail::absDiffBytesPlain(first().bytes(), second().bytes(), target.data(),
                                             target.size());
        benchmark::ClobberMemory();
    }
    setBytes(state);
}
BENCHMARK(BM_absDiffBytesPlain)->Unit(benchmark::kMillisecond);

void BM_diffRatio(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(duoglance::diffRatio(first(), second()));
    }
    setBytes(state);
}
BENCHMARK(BM_diffRatio)->Unit(benchmark::kMillisecond);

void BM_bothPasses(benchmark::State& state) {
    for (auto _ : state) {
        Image difference = duoglance::diffImage(first(), second());
        benchmark::DoNotOptimize(difference.data.data());
        benchmark::DoNotOptimize(duoglance::diffRatio(first(), second()));
    }
    setBytes(state);
}
BENCHMARK(BM_bothPasses)->Unit(benchmark::kMillisecond);

// Both passes as a comparison runs them: the ratio, then the difference made in the second
// image's own pixels, which the run no longer needs.
void BM_runPasses(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Image given = second();
        state.ResumeTiming();
        benchmark::DoNotOptimize(duoglance::diffRatio(first(), given));
        Image difference = duoglance::diffImage(first(), std::move(given));
        benchmark::DoNotOptimize(difference.data.data());
    }
    setBytes(state);
}
BENCHMARK(BM_runPasses)->Unit(benchmark::kMillisecond);

}  // namespace
