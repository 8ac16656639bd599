// The whole command-line comparison of a pair, against what stb alone needs for the same pair:
// decoding both files and encoding the difference JPEG at quality 95, on one thread.
#include <benchmark/benchmark.h>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_images.hpp"
#include "bench/stb_baseline.hpp"
#include "cli/command_line.hpp"

namespace {

using duoglance::bench::pairFiles;
using duoglance::bench::Scene;

const duoglance::bench::PairFiles& pairFor(const benchmark::State& state) {
    return pairFiles(static_cast<Scene>(state.range(0)), static_cast<std::int32_t>(state.range(1)),
                     static_cast<std::int32_t>(state.range(2)), state.range(3) != 0);
}

void BM_stbAlone(benchmark::State& state) {
    const auto& files = pairFor(state);
    const std::string output = files.first + ".stb.jpg";
    for (auto _ : state) {
        if (!duoglance::bench::runStbAlone(files.first, files.second, output)) {
            state.SkipWithError("stb failed");
            break;
        }
    }
}

void BM_commandLine(benchmark::State& state) {
    const auto& files = pairFor(state);
    const std::vector<std::string> args{"duoglance-cli", files.first, files.second};
    for (auto _ : state) {
        std::ostringstream out, err;
        if (duoglance::runCommandLine(args, out, err) != 0) {
            state.SkipWithError(err.str().c_str());
            break;
        }
    }
}

void pairs(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"scene", "width", "height", "jpeg"});
    for (const int scene : {0, 1}) {
        bench->Args({scene, 1920, 1080, 0});
        bench->Args({scene, 3840, 2160, 0});
    }
    bench->Args({0, 3840, 2160, 1});
    bench->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_stbAlone)->Apply(pairs);
BENCHMARK(BM_commandLine)->Apply(pairs);

}  // namespace
