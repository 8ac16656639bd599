// Source rows as doubles, four per pixel, converted once each instead of once per read, for
// filters whose target rows read the same source rows again. Four slots: a target row reads at
// most four rows, and positions only move down, so an evicted row is seldom wanted back. Whether
// a cache may serve a target at all is rowCacheFits (engine/resize_plan.hpp). Internal to
// engine/resize*.cpp.
#pragma once

#include <vector>

#include "engine/resize_plan.hpp"

namespace duoglance::resampling {

// Pixels 0 .. count - 1 as doubles, channel by channel, into values.
using ConvertRow = void (*)(const Pixel* pixels, Index count, double* values) noexcept;

// The conversion one channel at a time, for kernels without a wider one.
void toDoubleRowPlain(const Pixel* pixels, Index count, double* values) noexcept;

class DoubleRows {
public:
    DoubleRows(const Pixel* pixels, Index width, ConvertRow convert) noexcept
        : pixels_(pixels), width_(width), convert_(convert) {}

    // Rows wanted[0 .. count) into out; rows not held go into slots no wanted row holds.
    void fetch(const Index* wanted, int count, const double** out);

private:
    double* slot(int s) noexcept { return values_.data() + 4 * static_cast<Index>(s) * width_; }

    const Pixel* pixels_;
    Index width_;
    ConvertRow convert_;
    std::vector<double> values_;
    Index held_[4] = {-1, -1, -1, -1};
};

// The source rows of the taps target row y reads, as doubles, and their weights.
struct CubicRows {
    const double* rows[4] = {};
    double weights[4] = {};
    int count = 0;
};

CubicRows cubicRows(DoubleRows& cache, const CubicAxis& rows, Index y);

}  // namespace duoglance::resampling
