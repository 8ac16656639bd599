// The PNG unfilter (images/png_unfilter.cpp) over a 1920 x 1080 photo-like picture, in
// nanoseconds per pixel, by filter type: every row one type, Paeth rows alone between Up rows
// (runs of one), and the mix of a browser screenshot (mostly Up, a fifth Paeth in runs of one
// to eight, a few Sub and Average rows). Arguments: the channels (3 or 4).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "images/png_unfilter.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Smooth waves with grain, so that every predictor has work and Paeth's choices vary.
Bytes picture(int channels) {
    std::mt19937 random(7);
    Bytes plain(static_cast<std::size_t>(kWidth) * kHeight * channels);
    std::size_t at = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            for (int k = 0; k < channels; ++k) {
                const int wave = (x * (k + 1) / 7 + y * (3 - k) / 5) % 200;
                plain[at++] = static_cast<std::uint8_t>(wave + static_cast<int>(random() % 24));
            }
        }
    }
    return plain;
}

// The types of the browser mix, row by row: runs of Paeth among Up rows.
std::vector<int> browserTypes() {
    std::mt19937 random(11);
    std::vector<int> types;
    while (types.size() < static_cast<std::size_t>(kHeight)) {
        const auto pick = static_cast<unsigned>(random() % 100);
        if (pick < 5) {
            types.push_back(pick < 3 ? 1 : 3);
        } else if (pick < 13) {
            types.insert(types.end(), 1 + random() % 8, 4);
        } else {
            types.insert(types.end(), 1 + random() % 4, 2);
        }
    }
    types.resize(kHeight);
    return types;
}

Bytes filtered(const Bytes& plain, int channels, const std::vector<int>& types) {
    const std::size_t stride = static_cast<std::size_t>(kWidth) * channels;
    Bytes rows;
    rows.reserve((stride + 1) * kHeight + 16);
    for (int y = 0; y < kHeight; ++y) {
        const int type = types[static_cast<std::size_t>(y) % types.size()];
        rows.push_back(static_cast<std::uint8_t>(type));
        for (std::size_t i = 0; i < stride; ++i) {
            const std::size_t at = y * stride + i;
            const bool left = i >= static_cast<std::size_t>(channels);
            const int a = left ? plain[at - channels] : 0;
            const int b = y > 0 ? plain[at - stride] : 0;
            const int c = y > 0 && left ? plain[at - stride - channels] : 0;
            const int predicted = type == 1   ? a
                                  : type == 2 ? b
                                  : type == 3 ? (a + b) / 2
                                  : type == 4 ? paeth(a, b, c)
                                              : 0;
            rows.push_back(static_cast<std::uint8_t>(plain[at] - predicted));
        }
    }
    rows.resize(rows.size() + 16);  // the unfilter's reads past the last row
    return rows;
}

void unfilter(benchmark::State& state, const std::vector<int>& types) {
    const auto channels = static_cast<int>(state.range(0));
    const Bytes rows = filtered(picture(channels), channels, types);
    Bytes out(static_cast<std::size_t>(kWidth) * kHeight * 4);
    for (auto _ : state) {
        if (!duoglance::detail::unfilterToRgba(rows.data(), out.data(), kWidth, kHeight,
                                               channels)) {
            state.SkipWithError("refused");
            break;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // the inverted rate is seconds per pixel, shown with its prefix ("1.2ns")
    state.counters["per_pixel"] = benchmark::Counter(
        static_cast<double>(kWidth) * kHeight,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK_CAPTURE(unfilter, none, std::vector<int>{0})->Arg(3)->Arg(4);
BENCHMARK_CAPTURE(unfilter, sub, std::vector<int>{1})->Arg(3)->Arg(4);
BENCHMARK_CAPTURE(unfilter, up, std::vector<int>{2})->Arg(3)->Arg(4);
BENCHMARK_CAPTURE(unfilter, average, std::vector<int>{3})->Arg(3)->Arg(4);
BENCHMARK_CAPTURE(unfilter, paeth, std::vector<int>{4})->Arg(3)->Arg(4);
BENCHMARK_CAPTURE(unfilter, paeth_rows_alone_among_up, std::vector<int>{4, 2})->Arg(3)->Arg(4);
BENCHMARK_CAPTURE(unfilter, browser_mix, browserTypes())->Arg(3)->Arg(4);
