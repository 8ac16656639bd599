/*
 * Keeps up to four source rows as doubles so that successive target rows can reuse them; bicubic
 * packs its surviving taps into a list and fetches their rows here.
 */
#include "engine/resize_row_cache.hpp"

namespace duoglance::resampling {

void toDoubleRowPlain(const Pixel* pixels, Index count, double* values) noexcept {
    for (Index x = 0; x < count; ++x) {
        for (int c = 0; c < 4; ++c) {
            values[4 * x + c] = pixels[x][c];
        }
    }
}

void DoubleRows::fetch(const Index* wanted, int count, const double** out) {
    if (values_.empty()) {
        values_.resize(16 * static_cast<std::size_t>(width_));
    }
    int slotOf[4];
    bool used[4] = {};
    // Every held row is claimed before anything is converted, so no conversion overwrites a row
    // still wanted: holding 3, 4, 5, 6 and wanting 4, 5, 6, 7, only slot 0 is refilled.
    for (int k = 0; k < count; ++k) {
        slotOf[k] = -1;
        for (int s = 0; s < 4; ++s) {
            if (held_[s] == wanted[k]) {
                slotOf[k] = s;
                used[s] = true;
            }
        }
    }
    for (int k = 0; k < count; ++k) {
        // A repeated row, as in 2, 2, 3, 3, shares the slot its first occurrence got.
        for (int j = 0; j < k && slotOf[k] < 0; ++j) {
            if (wanted[j] == wanted[k]) {
                slotOf[k] = slotOf[j];
            }
        }
        if (slotOf[k] < 0) {
            int s = 0;
            // Ends within the four slots only while count is at most 4.
            while (used[s]) {
                ++s;
            }
            convert_(pixels_ + wanted[k] * width_, width_, slot(s));
            held_[s] = wanted[k];
            used[s] = true;
            slotOf[k] = s;
        }
        out[k] = slot(slotOf[k]);
    }
}

CubicRows cubicRows(DoubleRows& cache, const CubicAxis& rows, Index y) {
    CubicRows r;
    Index wanted[4];
    for (int n = rows.first[y]; n <= rows.last[y]; ++n) {
        // Packed from 0 whatever the first offset; weights are indexed from offset -1, hence n +
        // 1.
        wanted[r.count] = rows.index[y] + n;
        r.weights[r.count] = rows.weights[y][n + 1];
        ++r.count;
    }
    cache.fetch(wanted, r.count, r.rows);
    return r;
}

}  // namespace duoglance::resampling
