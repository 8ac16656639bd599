// The whole command-line comparison of a pair, against what stb alone needs for the same pair:
// decoding both files and encoding the difference JPEG at quality 95, on one thread.
#include <benchmark/benchmark.h>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_pairs.hpp"
#include "cli/command_line.hpp"

namespace {

using duoglance::bench::pairArguments;
using duoglance::bench::pairFor;

void BM_commandLine(benchmark::State& state) {
    const auto& files = pairFor(state);
    const std::vector<std::string> args{"duoglance-cli", files.first, files.second};
    for (auto _ : state) {
        std::ostringstream out, err;
        // 1 is a pair that differs, as most of these do; 2 is trouble.
        if (duoglance::runCommandLine(args, out, err) > 1) {
            state.SkipWithError(err.str().c_str());
            break;
        }
    }
}

BENCHMARK(duoglance::bench::stbAloneOnPair)->Name("BM_stbAlone")->Apply(pairArguments);
BENCHMARK(BM_commandLine)->Apply(pairArguments);

}  // namespace
