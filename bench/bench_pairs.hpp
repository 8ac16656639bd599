// The pairs every whole-run benchmark goes over, as Google Benchmark arguments: photo-like and
// screenshot-like at 1080p and 4K as PNG, and both kinds at 4K and 8K as JPEG.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench/bench_images.hpp"
#include "bench/stb_baseline.hpp"

namespace duoglance::bench {

inline void pairArguments(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"scene", "width", "height", "jpeg"});
    for (const int scene : {0, 1}) {
        bench->Args({scene, 1920, 1080, 0});
        bench->Args({scene, 3840, 2160, 0});
    }
    for (const int scene : {0, 1}) {
        bench->Args({scene, 3840, 2160, 1});
        bench->Args({scene, 7680, 4320, 1});
    }
    bench->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The files of the pair a benchmark's arguments name, written on first use.
inline const PairFiles& pairFor(const benchmark::State& state) {
    return pairFiles(static_cast<Scene>(state.range(0)), static_cast<std::int32_t>(state.range(1)),
                     static_cast<std::int32_t>(state.range(2)), state.range(3) != 0);
}

// The yardstick on the pair: stb alone on one thread.
inline void stbAloneOnPair(benchmark::State& state) {
    const PairFiles& files = pairFor(state);
    const std::string output = files.first + ".stb.jpg";
    for (auto _ : state) {
        if (!runStbAlone(files.first, files.second, output)) {
            state.SkipWithError("stb failed");
            break;
        }
    }
}

// The decode floor on the pair: stb decoding both files on one thread, nothing more.
inline void stbDecodeOnPair(benchmark::State& state) {
    const PairFiles& files = pairFor(state);
    for (auto _ : state) {
        if (!decodeWithStb(files.first, files.second)) {
            state.SkipWithError("stb failed");
            break;
        }
    }
}

}  // namespace duoglance::bench
