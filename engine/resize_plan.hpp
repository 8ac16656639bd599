// The plans of the resampling filters: how a target is cut into tiles, and for each tile where
// every target pixel reads the source and what each read weighs. The kernels
// (engine/resize_kernels.hpp) only follow a plan. Internal to engine/resize*.cpp.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "images/image.hpp"

namespace duoglance::resampling {

using Index = std::ptrdiff_t;

// The one truncation nearest float and the trilinear mip level share: they must agree.
inline std::int32_t truncatedPosition(Index k, double ratio) noexcept {
    return static_cast<std::int32_t>(static_cast<double>(k) * ratio);
}

// Plans hold a few dozen bytes per target column and per target row, so they are made for one
// tile of the target at a time, at most kTileSide columns by kTileSide rows: a target one pixel
// wide and sixteen million high would otherwise need plans many times its own size. A target of
// up to kTileSide in each direction is a single tile.
constexpr std::int32_t kTileSide = 1 << 16;

struct Tile {
    std::int32_t x0, x1;  // target columns x0 .. x1 - 1
    std::int32_t y0, y1;  // target rows y0 .. y1 - 1
    Index pixels() const noexcept { return Index{x1 - x0} * (y1 - y0); }
};

// Tiles in storage order: rows of tiles from the top, each from the left.
template <typename Run>
void forEachTile(std::int32_t tw, std::int32_t th, Run run) {
    const auto next = [](std::int32_t from, std::int32_t end) {
        return end - from > kTileSide ? from + kTileSide : end;
    };
    for (std::int32_t y0 = 0; y0 < th; y0 = next(y0, th)) {
        for (std::int32_t x0 = 0; x0 < tw; x0 = next(x0, tw)) {
            run(Tile{x0, next(x0, tw), y0, next(y0, th)});
        }
    }
}

// One axis of a filter over target coordinates begin .. end - 1: the truncated source position
// of each and its fraction, computed once per tile instead of once per pixel.
struct Axis {
    std::vector<std::int32_t> index;
    std::vector<double> frac;
};

Axis makeAxis(double ratio, std::int32_t begin, std::int32_t end);

// The ratios of bilinear over a width x height source brought to tw x th.
struct BilinearRatios {
    double columns;
    double rows;
};

BilinearRatios bilinearRatios(std::int32_t width, std::int32_t height, std::int32_t tw,
                              std::int32_t th) noexcept;

// Throws IndexError for the first of bilinear's reads, over the whole target, that lands at or
// past the end of a width x height source.
void checkBilinearReads(std::int32_t width, std::int32_t height, std::int32_t tw, std::int32_t th);

// Whether a row cache (engine/resize_row_cache.hpp) of a source this wide may serve a target of
// this many pixels.
bool rowCacheFits(Index sourceWidth, Index targetPixels) noexcept;

// Where the four reads of every target pixel of one tile land in the source and what they
// weigh; entry 0 is the tile's first column or row. Column weights are stored twice each, one per
// lane of a two-double vector.
struct BilinearPlan {
    const Pixel* pixels = nullptr;
    Index stride = 0;                        // source pixels per row
    Index x0 = 0;                            // the tile's first target column
    Index y0 = 0;                            // and row
    std::vector<std::int32_t> left;          // column of p00 and p01
    std::vector<std::int32_t> right;         // column of p10 and p11
    std::vector<double> columnWeights;       // 1 - xd, 1 - xd, xd, xd
    std::vector<std::array<Index, 4>> rows;  // source rows of p00, p10, p01, p11
    std::vector<double> rowWeights;          // 1 - yd, yd
    Index distinctRows = 0;

    Index columnCount() const noexcept { return static_cast<Index>(left.size()); }
    Index rowCount() const noexcept { return static_cast<Index>(rows.size()); }

    // Converting every source row read once costs about two conversions per pixel converted,
    // against four per target pixel when reading bytes: it pays where rows are read again.
    bool convertRowsOnce() const noexcept {
        const Index targetPixels = columnCount() * rowCount();
        return stride * distinctRows < 2 * targetPixels && rowCacheFits(stride, targetPixels);
    }
};

// The plan's columns: for target column x of the tile, the source columns of its reads and
// their weights. columnOf maps a column of the virtual source to one of the real source.
template <typename ColumnOf>
void planColumns(BilinearPlan& plan, const Axis& columns, std::int32_t down, ColumnOf columnOf) {
    const auto count = columns.index.size();
    plan.left.resize(count);
    plan.right.resize(count);
    plan.columnWeights.resize(4 * count);
    for (std::size_t x = 0; x < count; ++x) {
        const std::int32_t xi = columns.index[x];
        const double xd = columns.frac[x];
        plan.left[x] = columnOf(xi);
        plan.right[x] = columnOf(xi + 1 - down);
        const std::size_t at = 4 * x;
        plan.columnWeights[at] = plan.columnWeights[at + 1] = 1 - xd;
        plan.columnWeights[at + 2] = plan.columnWeights[at + 3] = xd;
    }
}

// The plan's rows alike, and how many distinct source rows the tile reads.
template <typename RowOf>
void planRows(BilinearPlan& plan, const Axis& rows, std::int32_t down, RowOf rowOf) {
    const auto count = rows.index.size();
    plan.rows.resize(count);
    plan.rowWeights.resize(2 * count);
    std::vector<Index> read;
    read.reserve(4 * count);
    for (std::size_t y = 0; y < count; ++y) {
        const std::int32_t yi = rows.index[y];
        const double yd = rows.frac[y];
        plan.rows[y] = {rowOf(yi), rowOf(yi + down), rowOf(yi + 1), rowOf(yi + 1 + down)};
        plan.rowWeights[2 * y] = 1 - yd;
        plan.rowWeights[2 * y + 1] = yd;
        read.insert(read.end(), plan.rows[y].begin(), plan.rows[y].end());
    }
    std::sort(read.begin(), read.end());
    plan.distinctRows = std::unique(read.begin(), read.end()) - read.begin();
}

// Bilinear over a virtual width x height source whose pixel (u, v) is
// pixels[columnOf(u) + rowOf(v) * stride]: the source itself, or a trilinear mip level read
// through its nearest-neighbour map instead of being made. The reads have been checked
// (checkBilinearReads) for the whole target.
template <typename ColumnOf, typename RowOf>
BilinearPlan planBilinear(const Pixel* pixels, Index stride, std::int32_t width,
                          std::int32_t height, std::int32_t tw, std::int32_t th, const Tile& tile,
                          ColumnOf columnOf, RowOf rowOf) {
    const BilinearRatios ratios = bilinearRatios(width, height, tw, th);
    // Once the reads are inside, xi <= width - 2 unless width is 1; then i + 1 is flat-adjacent,
    // the pixel below i, so the "right" reads move one row down instead of one column over.
    // They weigh xd = 0 there, but still have to land inside the source.
    const std::int32_t down = width == 1 ? 1 : 0;
    BilinearPlan plan;
    plan.pixels = pixels;
    plan.stride = stride;
    plan.x0 = tile.x0;
    plan.y0 = tile.y0;
    planColumns(plan, makeAxis(ratios.columns, tile.x0, tile.x1), down, columnOf);
    planRows(plan, makeAxis(ratios.rows, tile.y0, tile.y1), down, rowOf);
    return plan;
}

BilinearPlan planBilinear(const Image& source, std::int32_t tw, std::int32_t th, const Tile& tile);

// Where a plan's target row y (counted from the tile's first) starts, at the tile's first column.
inline Pixel* tileRow(Image& target, const BilinearPlan& plan, Index y) noexcept {
    const Index at = (plan.y0 + y) * static_cast<Index>(target.width) + plan.x0;
    return target.data.data() + at;
}

// One target row of a plan, held in locals: stores into 8-bit pixels may alias anything, so
// values reached through the plan would otherwise be reloaded for every pixel.
struct BilinearRow {
    const Pixel* r00;
    const Pixel* r10;
    const Pixel* r01;
    const Pixel* r11;
    const std::int32_t* left;
    const std::int32_t* right;
    const double* columnWeights;
    double iy;
    double yd;
};

inline BilinearRow rowOf(const BilinearPlan& plan, Index y) noexcept {
    const auto& r = plan.rows[y];
    const Pixel* p = plan.pixels;
    return {p + r[0] * plan.stride,    p + r[1] * plan.stride, p + r[2] * plan.stride,
            p + r[3] * plan.stride,    plan.left.data(),       plan.right.data(),
            plan.columnWeights.data(), plan.rowWeights[2 * y], plan.rowWeights[2 * y + 1]};
}

// The bicubic taps of one axis over the target coordinates begin .. begin + index.size() - 1
// of a tile: the offsets first .. last (within -1 .. 2) that land inside the source and weigh
// something, and the weights of all four offsets.
struct CubicAxis {
    Index begin = 0;
    std::vector<std::int32_t> index;
    std::vector<std::int32_t> first;
    std::vector<std::int32_t> last;
    std::vector<std::array<double, 4>> weights;
    bool finite = true;
    double largest = 0;
};

// The taps of target coordinates begin .. end - 1 over a source axis of size pixels; columns
// weigh m - frac and rows frac - m, B and C being the kernel's.
CubicAxis makeCubicAxis(double ratio, std::int32_t begin, std::int32_t end, std::int32_t size,
                        bool columns, double b, double c);

inline Index countOf(const CubicAxis& axis) noexcept {
    return static_cast<Index>(axis.index.size());
}

// Where row y of the rows' tile starts in target, at the first column of the columns' tile.
inline Pixel* tileRow(Image& target, const CubicAxis& columns, const CubicAxis& rows,
                      Index y) noexcept {
    const Index at = (rows.begin + y) * static_cast<Index>(target.width) + columns.begin;
    return target.data.data() + at;
}

}  // namespace duoglance::resampling
