/*
 * Decodes a JPEG with its row work split over short-lived threads. The entry point clamps the
 * caller's limits into a plan on its stack and hands that to the decoder as the context of a
 * callback, which derives the bands from it and joins its threads before returning.
 */
#include "images/jpeg_bands.hpp"

#include <stb_image.h>

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

#include "images/stb_jpeg_bands.h"

namespace duoglance::detail {

namespace {

constexpr int kMostBands = DUOGLANCE_JPEG_MOST_BANDS;

struct BandPlan {
    int helpers = 0;
    int rowsPerBand = 1;
};

// The rows in as many bands as there are threads, the calling thread taking the first.
void runRowsInBands(void* context, void* job, int height, void (*rows)(void*, int, int, int)) {
    const BandPlan& plan = *static_cast<const BandPlan*>(context);
    // Rounding down keeps each band at rowsPerBand rows or more: 200 rows at 64 with 7 helpers
    // make 3 bands, 0-66, 66-133 and 133-200.
    const int bands =
        std::clamp(height / plan.rowsPerBand, 1, std::min(plan.helpers + 1, kMostBands));
    const auto bandRows = [&](int band) {
        // A band ends where the next begins, by the same formula, so no row is skipped or done
        // twice; the wide product cannot overflow.
        const auto from = static_cast<int>(static_cast<long long>(height) * band / bands);
        const auto to = static_cast<int>(static_cast<long long>(height) * (band + 1) / bands);
        rows(job, band, from, to);
    };
    std::vector<std::thread> threads;
    int band = 1;
    for (; band < bands; ++band) {
        try {
            threads.emplace_back(bandRows, band);
        } catch (const std::system_error&) {
            break;  // fewer threads: the calling thread does the rest
        }
    }
    bandRows(0);
    // band still names the first band without a thread.
    for (; band < bands; ++band) {
        bandRows(band);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

}  // namespace

std::optional<JpegPixels> decodeJpegInBands(std::FILE* file, int helpers, int rowsPerBand) {
    // At least 1 row per band, since runRowsInBands divides by it.
    BandPlan plan{std::max(helpers, 0), std::max(rowsPerBand, 1)};
    JpegPixels decoded;
    int notJpeg = 0;
    unsigned char* pixels =
        duoglanceLoadJpegInBands(file, &decoded.width, &decoded.height, &decoded.channelsInFile,
                                 runRowsInBands, &plan, &notJpeg);
    if (notJpeg != 0) {
        return std::nullopt;
    }
    decoded.pixels = DecodedPixels(pixels, stbi_image_free);
    return decoded;
}

}  // namespace duoglance::detail
