// The whole command-line comparison of a pair, against what stb alone needs for the same pair:
// decoding both files and encoding the difference JPEG at quality 95, on one thread.
#include <benchmark/benchmark.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_images.hpp"
#include "cli/command_line.hpp"

namespace {

using duoglance::bench::pairFiles;
using duoglance::bench::Scene;

const duoglance::bench::PairFiles& pairFor(const benchmark::State& state) {
    return pairFiles(static_cast<Scene>(state.range(0)), static_cast<std::int32_t>(state.range(1)),
                     static_cast<std::int32_t>(state.range(2)), state.range(3) != 0);
}

// The same difference image the run writes, made once outside the timing, so that the
// encoder sees the same content in both benchmarks.
std::vector<stbi_uc> differenceOf(const duoglance::bench::PairFiles& files, int& w, int& h) {
    int n = 0;
    stbi_uc* a = stbi_load(files.first.c_str(), &w, &h, &n, 4);
    stbi_uc* b = stbi_load(files.second.c_str(), &w, &h, &n, 4);
    std::vector<stbi_uc> difference(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t k = 0; k < difference.size(); ++k) {
        difference[k] = static_cast<stbi_uc>(std::abs(int(a[k]) - int(b[k])));
    }
    stbi_image_free(a);
    stbi_image_free(b);
    return difference;
}

void BM_stbAlone(benchmark::State& state) {
    const auto& files = pairFor(state);
    int width = 0, height = 0;
    const auto difference = differenceOf(files, width, height);
    const std::string out = files.first + ".stb.jpg";
    for (auto _ : state) {
        int w = 0, h = 0, n = 0;
        stbi_uc* a = stbi_load(files.first.c_str(), &w, &h, &n, 4);
        stbi_uc* b = stbi_load(files.second.c_str(), &w, &h, &n, 4);
        stbi_write_jpg(out.c_str(), width, height, 4, difference.data(), 95);
        stbi_image_free(a);
        stbi_image_free(b);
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
