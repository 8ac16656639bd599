// Work split into bands over helper threads, for the engine's passes whose bands are
// independent (SSIM's tile rows, the CIEDE2000 verdicts). Internal to engine/.
#pragma once

#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

namespace duoglance::band_threads {

// takeBands(first, step) for first 0 .. threads - 1, on helper threads where they can be had;
// the calling thread takes band 0 and any a thread could not be had for.
template <typename TakeBands>
void runOnThreads(std::int32_t threads, TakeBands takeBands) {
    std::vector<std::thread> helpers;
    std::int32_t taken = 1;
    for (; taken < threads; ++taken) {
        try {
            helpers.emplace_back(takeBands, taken, threads);
        } catch (const std::system_error&) {
            break;  // no more threads to be had: this thread takes the rest
        }
    }
    for (std::int32_t band = taken; band < threads; ++band) {
        takeBands(band, threads);
    }
    takeBands(0, threads);
    for (std::thread& helper : helpers) {
        helper.join();
    }
}

}  // namespace duoglance::band_threads
