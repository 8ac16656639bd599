#include "engine/resize.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "images/error.hpp"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define DUOGLANCE_RESIZE_SSE2 1
#endif
// Processors with AVX2 get four-lane kernels chosen at run time, so the build keeps its flags.
// AVX2 brings no fused multiply-add and every lane rounds each operation on its own, so the
// results are the same to the bit. GCC only: those kernels are compiled under a target pragma.
#if defined(DUOGLANCE_RESIZE_SSE2) && defined(__GNUC__) && !defined(__clang__) && \
    defined(__x86_64__)
#include <immintrin.h>
#define DUOGLANCE_RESIZE_AVX2 1
#endif

// The arithmetic here is fixed to the bit and relies on every double operation being rounded on
// its own: nothing may be contracted into fused multiply-adds. The project's flags guarantee it
// (x86-64 without -march has no FMA); a build that enables FMA needs -ffp-contract=off.

namespace duoglance {

namespace {

using Index = std::ptrdiff_t;

// The one truncation nearest float and the trilinear mip level share: they must agree.
inline std::int32_t truncatedPosition(Index k, double ratio) noexcept {
    return static_cast<std::int32_t>(static_cast<double>(k) * ratio);
}

// Row y of target is source row rowOf(y) sampled at columns[x]. A row that repeats the previous
// source row is copied from the target row just made, cheaper than gathering it again.
template <typename RowOf>
void gatherRows(const Image& source, Image& target, const std::vector<std::int32_t>& columns,
                RowOf rowOf) {
    const Index sw = source.width;
    const Index tw = target.width;
    const std::int32_t* column = columns.data();
    const bool identity = tw == sw;
    Index previous = -1;
    for (Index y = 0; y < target.height; ++y) {
        const Index sy = rowOf(y);
        Pixel* out = target.data.data() + y * tw;
        const Pixel* from = sy == previous ? out - tw : source.data.data() + sy * sw;
        if (sy == previous || identity) {
            std::memcpy(out, from, static_cast<std::size_t>(tw) * sizeof(Pixel));
        } else {
            for (Index x = 0; x < tw; ++x) {
                out[x] = from[column[x]];
            }
        }
        previous = sy;
    }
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

// The truncated source position of target coordinate k. Positions never decrease with k, the
// ratios being positive or zero.
inline std::int32_t axisIndex(std::int32_t k, double ratio) noexcept {
    return static_cast<std::int32_t>(k * ratio);
}

// One axis of a filter over target coordinates begin .. end - 1: the truncated source position
// of each and its fraction, computed once per tile instead of once per pixel.
struct Axis {
    std::vector<std::int32_t> index;
    std::vector<double> frac;
};

Axis makeAxis(double ratio, std::int32_t begin, std::int32_t end) {
    Axis axis;
    axis.index.resize(static_cast<std::size_t>(end - begin));
    axis.frac.resize(static_cast<std::size_t>(end - begin));
    for (std::int32_t k = begin; k < end; ++k) {
        const double position = k * ratio;
        const auto whole = static_cast<std::int32_t>(position);
        axis.index[k - begin] = whole;
        axis.frac[k - begin] = position - whole;
    }
    return axis;
}

[[noreturn]] void throwIndex(Index index, Index count) {
    throw IndexError("index " + std::to_string(index) + " not in 0 .. " +
                     std::to_string(count - 1));
}

// The ratios of bilinear over a width x height source brought to tw x th.
struct BilinearRatios {
    double columns;
    double rows;
};

BilinearRatios bilinearRatios(std::int32_t width, std::int32_t height, std::int32_t tw,
                              std::int32_t th) noexcept {
    return {static_cast<double>(width - 1) / tw, static_cast<double>(height - 1) / th};
}

// A pixel reads the flat indexes i, i + 1, i + w and i + w + 1 (i = yi * w + xi). The largest
// grows with xi, so a row can fail only if it fails at its largest xi, the last column's; only
// such rows are searched, in order, for the first read past the end. Made for the whole target
// before any tile, so that the error is the first bad read of all.
void checkBilinearReads(std::int32_t width, std::int32_t height, std::int32_t tw, std::int32_t th) {
    const BilinearRatios ratios = bilinearRatios(width, height, tw, th);
    const Index w = width;
    const Index count = w * height;
    const Index widest = axisIndex(tw - 1, ratios.columns);
    for (std::int32_t y = 0; y < th; ++y) {
        const Index base = axisIndex(y, ratios.rows) * w;
        if (base + widest + w + 1 < count) {
            continue;
        }
        for (std::int32_t x = 0; x < tw; ++x) {
            const Index i = base + axisIndex(x, ratios.columns);
            for (const Index read : {i, i + 1, i + w, i + w + 1}) {
                if (read >= count) {
                    throwIndex(read, count);
                }
            }
        }
    }
}

// The row cache below holds four source rows of four doubles a pixel: 128 bytes per source
// column, whatever the target. A very wide source resampled to a small target would spend
// gigabytes on it (a 16-million-pixel row is a valid PNG), so the cache may not outgrow the
// target it serves, beyond a megabyte; past that the kernels read the bytes directly.
bool rowCacheFits(Index sourceWidth, Index targetPixels) noexcept {
    constexpr Index kBytesPerColumn = 16 * sizeof(double);
    constexpr Index kAlwaysFits = Index{1} << 20;
    return kBytesPerColumn * sourceWidth <= std::max(kAlwaysFits, 4 * targetPixels);
}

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

    // Converting every source row read once costs about two conversions per pixel converted,
    // against four per target pixel when reading bytes: it pays where rows are read again.
    Index columnCount() const noexcept { return static_cast<Index>(left.size()); }
    Index rowCount() const noexcept { return static_cast<Index>(rows.size()); }

    bool convertRowsOnce() const noexcept {
        const Index targetPixels = columnCount() * rowCount();
        return stride * distinctRows < 2 * targetPixels && rowCacheFits(stride, targetPixels);
    }
};

// Bilinear over a virtual width x height source whose pixel (u, v) is
// pixels[columnOf(u) + rowOf(v) * stride]: the source itself, or a trilinear mip level read
// through its nearest-neighbour map instead of being made. The reads have been checked
// (checkBilinearReads) for the whole target.
template <typename ColumnOf, typename RowOf>
BilinearPlan planBilinear(const Pixel* pixels, Index stride, std::int32_t width,
                          std::int32_t height, std::int32_t tw, std::int32_t th, const Tile& tile,
                          ColumnOf columnOf, RowOf rowOf) {
    const BilinearRatios ratios = bilinearRatios(width, height, tw, th);
    const Axis columns = makeAxis(ratios.columns, tile.x0, tile.x1);
    const Axis rows = makeAxis(ratios.rows, tile.y0, tile.y1);
    const std::int32_t tileWidth = tile.x1 - tile.x0;
    const std::int32_t tileHeight = tile.y1 - tile.y0;
    // Once the reads are inside, xi <= width - 2 unless width is 1; then i + 1 is flat-adjacent,
    // the pixel below i, so the "right" reads move one row down instead of one column over.
    // They weigh xd = 0 there, but still have to land inside the source.
    const std::int32_t down = width == 1 ? 1 : 0;
    BilinearPlan plan;
    plan.pixels = pixels;
    plan.stride = stride;
    plan.x0 = tile.x0;
    plan.y0 = tile.y0;
    plan.left.resize(static_cast<std::size_t>(tileWidth));
    plan.right.resize(static_cast<std::size_t>(tileWidth));
    plan.columnWeights.resize(4 * static_cast<std::size_t>(tileWidth));
    for (std::int32_t x = 0; x < tileWidth; ++x) {
        const std::int32_t xi = columns.index[x];
        const double xd = columns.frac[x];
        plan.left[x] = columnOf(xi);
        plan.right[x] = columnOf(xi + 1 - down);
        const std::size_t at = 4 * static_cast<std::size_t>(x);
        plan.columnWeights[at] = plan.columnWeights[at + 1] = 1 - xd;
        plan.columnWeights[at + 2] = plan.columnWeights[at + 3] = xd;
    }
    plan.rows.resize(static_cast<std::size_t>(tileHeight));
    plan.rowWeights.resize(2 * static_cast<std::size_t>(tileHeight));
    std::vector<Index> read;
    read.reserve(4 * static_cast<std::size_t>(tileHeight));
    for (std::int32_t y = 0; y < tileHeight; ++y) {
        const std::int32_t yi = rows.index[y];
        const double yd = rows.frac[y];
        plan.rows[y] = {rowOf(yi), rowOf(yi + down), rowOf(yi + 1), rowOf(yi + 1 + down)};
        const std::size_t at = 2 * static_cast<std::size_t>(y);
        plan.rowWeights[at] = 1 - yd;
        plan.rowWeights[at + 1] = yd;
        read.insert(read.end(), plan.rows[y].begin(), plan.rows[y].end());
    }
    std::sort(read.begin(), read.end());
    plan.distinctRows = std::unique(read.begin(), read.end()) - read.begin();
    return plan;
}

BilinearPlan planBilinear(const Image& source, std::int32_t tw, std::int32_t th, const Tile& tile) {
    const auto same = [](std::int32_t k) { return k; };
    return planBilinear(source.data.data(), source.width, source.width, source.height, tw, th, tile,
                        same, same);
}

// Where a plan's target row y (counted from the tile's first) starts, at the tile's first column.
Pixel* tileRow(Image& target, const BilinearPlan& plan, Index y) noexcept {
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

BilinearRow rowOf(const BilinearPlan& plan, Index y) {
    const auto& r = plan.rows[y];
    const Pixel* p = plan.pixels;
    return {p + r[0] * plan.stride,    p + r[1] * plan.stride, p + r[2] * plan.stride,
            p + r[3] * plan.stride,    plan.left.data(),       plan.right.data(),
            plan.columnWeights.data(), plan.rowWeights[2 * y], plan.rowWeights[2 * y + 1]};
}

// The 8-bit store of a truncated value: the value modulo 256. Magnitudes of 2^62 and more are
// multiples of 256 already; what is not a number stores 0.
std::uint32_t wrapped(double truncated) noexcept {
    if (!(std::fabs(truncated) < 0x1p62)) {
        return 0;
    }
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(truncated));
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

// A tap of weight 0 adds trunc(0 * value * w) = 0 (or, for a w that is not finite, a NaN that
// stores 0), so the zero taps at the ends are dropped: with whole ratios that is every fourth.
CubicAxis makeCubicAxis(double ratio, std::int32_t begin, std::int32_t end, std::int32_t size,
                        bool columns, double b, double c) {
    CubicAxis axis;
    axis.begin = begin;
    const auto n = static_cast<std::size_t>(end - begin);
    axis.index.resize(n);
    axis.first.resize(n);
    axis.last.resize(n);
    axis.weights.resize(n);
    for (std::int32_t k = begin; k < end; ++k) {
        const double position = k * ratio;
        const auto whole = static_cast<std::int32_t>(position);
        const double frac = position - whole;
        auto& w = axis.weights[k - begin];
        for (int m = -1; m <= 2; ++m) {
            // columns weigh m - xd and rows yd - n; the order is kept although |.| hides it
            w[m + 1] = cubicWeight(columns ? m - frac : frac - m, b, c);
            axis.finite = axis.finite && std::isfinite(w[m + 1]);
            axis.largest = std::max(axis.largest, std::fabs(w[m + 1]));
        }
        int first = std::max(-1, -whole);
        int last = std::min(2, size - 1 - whole);
        while (first <= last && w[first + 1] == 0) {
            ++first;
        }
        while (last >= first && w[last + 1] == 0) {
            --last;
        }
        axis.index[k - begin] = whole;
        axis.first[k - begin] = first;
        axis.last[k - begin] = last;
    }
    return axis;
}

// Where row y of the rows' tile starts in target, at the first column of the columns' tile.
Pixel* tileRow(Image& target, const CubicAxis& columns, const CubicAxis& rows, Index y) noexcept {
    const Index at = (rows.begin + y) * static_cast<Index>(target.width) + columns.begin;
    return target.data.data() + at;
}

Index countOf(const CubicAxis& axis) noexcept {
    return static_cast<Index>(axis.index.size());
}

// Addition modulo 256 ignores order, so taps may be summed in any order and in 32 bits, keeping
// the low byte at the end. tap(v) is a 32-bit value whose low byte is that of trunc(v).
template <typename Tap>
void bicubicPlain(const Image& source, Image& target, const CubicAxis& columns,
                  const CubicAxis& rows, Tap tap) {
    const Index sw = source.width;
    const Index tw = countOf(columns);
    for (Index y = 0; y < countOf(rows); ++y) {
        const Index yi = rows.index[y];
        const int n0 = rows.first[y];
        const int n1 = rows.last[y];
        const auto& wy = rows.weights[y];
        Pixel* out = tileRow(target, columns, rows, y);
        for (Index x = 0; x < tw; ++x) {
            const Index xi = columns.index[x];
            const auto& wx = columns.weights[x];
            std::uint32_t acc[3] = {0, 0, 0};
            for (int m = columns.first[x]; m <= columns.last[x]; ++m) {
                for (int n = n0; n <= n1; ++n) {
                    const Pixel& p = source.data[(yi + n) * sw + xi + m];
                    for (int ch = 0; ch < 3; ++ch) {
                        acc[ch] += tap(wx[m + 1] * p[ch] * wy[n + 1]);
                    }
                }
            }
            out[x] = {static_cast<std::uint8_t>(acc[0]), static_cast<std::uint8_t>(acc[1]),
                      static_cast<std::uint8_t>(acc[2]), source.data[yi * sw + xi][3]};
        }
    }
}

// The fast kernels need every tap's magnitude below 2^26, so that sixteen of them add up
// exactly in 32-bit integers or in doubles.
constexpr double kFastTapLimit = 0x1p26;

// Within that limit a plain cast truncates as std::trunc does, and its low byte is the tap's.
inline std::uint32_t fastTap(double v) noexcept {
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
}

#ifdef DUOGLANCE_RESIZE_SSE2

void toDoubleRow(const Pixel* pixels, Index count, double* values) noexcept {
    for (Index x = 0; x < count; ++x) {
        for (int c = 0; c < 4; ++c) {
            values[4 * x + c] = pixels[x][c];
        }
    }
}

// Source rows as doubles, four per pixel, converted once each instead of once per read, for
// filters whose target rows read the same source rows again. Four slots: a target row reads at
// most four rows, and positions only move down, so an evicted row is seldom wanted back.
class DoubleRows {
public:
    using Convert = void (*)(const Pixel*, Index, double*) noexcept;

    DoubleRows(const Pixel* pixels, Index width, Convert convert) noexcept
        : pixels_(pixels), width_(width), convert_(convert) {}

    // Rows wanted[0 .. count) into out; rows not held go into slots no wanted row holds.
    void fetch(const Index* wanted, int count, const double** out) {
        if (values_.empty()) {
            values_.resize(16 * static_cast<std::size_t>(width_));
        }
        int slotOf[4];
        bool used[4] = {};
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
            for (int j = 0; j < k && slotOf[k] < 0; ++j) {
                if (wanted[j] == wanted[k]) {
                    slotOf[k] = slotOf[j];
                }
            }
            if (slotOf[k] < 0) {
                int s = 0;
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

private:
    double* slot(int s) noexcept { return values_.data() + 4 * static_cast<Index>(s) * width_; }

    const Pixel* pixels_;
    Index width_;
    Convert convert_;
    std::vector<double> values_;
    Index held_[4] = {-1, -1, -1, -1};
};

// The source rows of the taps target row y reads, as doubles, and their weights.
struct CubicRows {
    const double* rows[4] = {};
    double weights[4] = {};
    int count = 0;
};

CubicRows cubicRows(DoubleRows& cache, const CubicAxis& rows, Index y) {
    CubicRows r;
    Index wanted[4];
    for (int n = rows.first[y]; n <= rows.last[y]; ++n) {
        wanted[r.count] = rows.index[y] + n;
        r.weights[r.count] = rows.weights[y][n + 1];
        ++r.count;
    }
    cache.fetch(wanted, r.count, r.rows);
    return r;
}

// Four channel values as 32-bit lanes; a row weight in both lanes of a two-double vector.
using Lanes = __m128i;
using RowWeight = __m128d;

inline RowWeight broadcast(double v) noexcept {
    return _mm_set1_pd(v);
}

inline void toDoubles(const Pixel& p, __m128d& rg, __m128d& ba) noexcept {
    std::int32_t bits;
    std::memcpy(&bits, p.data(), sizeof bits);
    const __m128i zero = _mm_setzero_si128();
    const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bits), zero), zero);
    rg = _mm_cvtepi32_pd(wide);
    ba = _mm_cvtepi32_pd(_mm_shuffle_epi32(wide, _MM_SHUFFLE(3, 2, 3, 2)));
}

// Lane by lane the same multiplications and additions in the same order as one channel at a
// time; cvttpd2dq truncates exactly like the conversion it stands for.
inline Lanes bilinearLanes(const BilinearRow& row, RowWeight iy, RowWeight yd, Index x) noexcept {
    const __m128d ix = _mm_loadu_pd(row.columnWeights + 4 * x);
    const __m128d xd = _mm_loadu_pd(row.columnWeights + 4 * x + 2);
    __m128d rg00, ba00, rg10, ba10, rg01, ba01, rg11, ba11;
    toDoubles(row.r00[row.left[x]], rg00, ba00);
    toDoubles(row.r10[row.right[x]], rg10, ba10);
    toDoubles(row.r01[row.left[x]], rg01, ba01);
    toDoubles(row.r11[row.right[x]], rg11, ba11);
    const auto sum = [&](__m128d p00, __m128d p10, __m128d p01, __m128d p11) {
        __m128d v = _mm_mul_pd(_mm_mul_pd(p00, ix), iy);
        v = _mm_add_pd(v, _mm_mul_pd(_mm_mul_pd(p10, xd), iy));
        v = _mm_add_pd(v, _mm_mul_pd(_mm_mul_pd(p01, ix), yd));
        v = _mm_add_pd(v, _mm_mul_pd(_mm_mul_pd(p11, xd), yd));
        return _mm_cvttpd_epi32(v);
    };
    return _mm_unpacklo_epi64(sum(rg00, rg10, rg01, rg11), sum(ba00, ba10, ba01, ba11));
}

inline Lanes meanOf(Lanes a, Lanes b) noexcept {
    return _mm_srli_epi32(_mm_add_epi32(a, b), 1);
}

// The lanes hold 0 .. 255, which the saturating packs keep as they are.
inline void store(Pixel& out, Lanes v) noexcept {
    const __m128i words = _mm_packs_epi32(v, v);
    const std::int32_t bits = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    std::memcpy(out.data(), &bits, sizeof bits);
}

void bicubicBaseline(const Image& source, Image& target, const CubicAxis& columns,
                     const CubicAxis& rows) {
    const Index sw = source.width;
    const Index tw = countOf(columns);
    const std::int32_t* index = columns.index.data();
    const std::int32_t* first = columns.first.data();
    const std::int32_t* last = columns.last.data();
    // column weights doubled, one per lane
    std::vector<double> pairs(8 * static_cast<std::size_t>(tw));
    for (Index x = 0; x < tw; ++x) {
        for (Index k = 0; k < 4; ++k) {
            pairs[8 * x + 2 * k] = pairs[8 * x + 2 * k + 1] = columns.weights[x][k];
        }
    }
    const double* cw = pairs.data();
    DoubleRows cache(source.data.data(), sw, toDoubleRow);
    const __m128i low = _mm_set1_epi32(0xFF);
    for (Index y = 0; y < countOf(rows); ++y) {
        const CubicRows r = cubicRows(cache, rows, y);
        __m128d wy[4];
        for (int k = 0; k < 4; ++k) {
            wy[k] = _mm_set1_pd(r.weights[k]);
        }
        const Pixel* alpha = source.data.data() + static_cast<Index>(rows.index[y]) * sw;
        Pixel* out = tileRow(target, columns, rows, y);
        for (Index x = 0; x < tw; ++x) {
            const Index xi = index[x];
            __m128i rg = _mm_setzero_si128();
            __m128i ba = _mm_setzero_si128();
            for (int m = first[x]; m <= last[x]; ++m) {
                const __m128d wx = _mm_loadu_pd(cw + 8 * x + 2 * (static_cast<Index>(m) + 1));
                for (int k = 0; k < r.count; ++k) {
                    const double* v = r.rows[k] + 4 * (xi + static_cast<Index>(m));
                    const __m128d vrg = _mm_mul_pd(_mm_mul_pd(_mm_loadu_pd(v), wx), wy[k]);
                    const __m128d vba = _mm_mul_pd(_mm_mul_pd(_mm_loadu_pd(v + 2), wx), wy[k]);
                    rg = _mm_add_epi32(rg, _mm_cvttpd_epi32(vrg));
                    ba = _mm_add_epi32(ba, _mm_cvttpd_epi32(vba));
                }
            }
            store(out[x], _mm_and_si128(_mm_unpacklo_epi64(rg, ba), low));
            out[x][3] = alpha[xi][3];
        }
    }
}

#else

using Lanes = std::array<std::int32_t, 4>;
using RowWeight = double;

inline RowWeight broadcast(double v) noexcept {
    return v;
}

inline Lanes bilinearLanes(const BilinearRow& row, RowWeight iy, RowWeight yd, Index x) noexcept {
    const double ix = row.columnWeights[4 * x];
    const double xd = row.columnWeights[4 * x + 2];
    const Pixel& p00 = row.r00[row.left[x]];
    const Pixel& p10 = row.r10[row.right[x]];
    const Pixel& p01 = row.r01[row.left[x]];
    const Pixel& p11 = row.r11[row.right[x]];
    Lanes v;
    for (int c = 0; c < 4; ++c) {
        v[c] = static_cast<std::int32_t>(p00[c] * ix * iy + p10[c] * xd * iy + p01[c] * ix * yd +
                                         p11[c] * xd * yd);
    }
    return v;
}

inline Lanes meanOf(Lanes a, Lanes b) noexcept {
    for (int c = 0; c < 4; ++c) {
        a[c] = (a[c] + b[c]) >> 1;
    }
    return a;
}

inline void store(Pixel& out, Lanes v) noexcept {
    for (int c = 0; c < 4; ++c) {
        out[c] = static_cast<std::uint8_t>(v[c]);
    }
}

void bicubicBaseline(const Image& source, Image& target, const CubicAxis& columns,
                     const CubicAxis& rows) {
    bicubicPlain(source, target, columns, rows, fastTap);
}

#endif

void bilinearBaseline(Image& target, const BilinearPlan& plan) {
    const Index tw = plan.columnCount();
    for (Index y = 0; y < plan.rowCount(); ++y) {
        const BilinearRow row = rowOf(plan, y);
        const RowWeight iy = broadcast(row.iy);
        const RowWeight yd = broadcast(row.yd);
        Pixel* out = tileRow(target, plan, y);
        for (Index x = 0; x < tw; ++x) {
            store(out[x], bilinearLanes(row, iy, yd, x));
        }
    }
}

// Both bilinear passes of trilinear at once. With t = 0.5 and d = 1 each step of blendPixel is
// exact, so the blend of two channel values a and b is floor((a + b) / 2).
void trilinearBaseline(Image& target, const BilinearPlan& first, const BilinearPlan& second) {
    const Index tw = first.columnCount();
    for (Index y = 0; y < first.rowCount(); ++y) {
        const BilinearRow a = rowOf(first, y);
        const BilinearRow b = rowOf(second, y);
        const RowWeight aiy = broadcast(a.iy);
        const RowWeight ayd = broadcast(a.yd);
        const RowWeight biy = broadcast(b.iy);
        const RowWeight byd = broadcast(b.yd);
        Pixel* out = tileRow(target, first, y);
        for (Index x = 0; x < tw; ++x) {
            store(out[x], meanOf(bilinearLanes(a, aiy, ayd, x), bilinearLanes(b, biy, byd, x)));
        }
    }
}

#ifdef DUOGLANCE_RESIZE_AVX2

#pragma GCC push_options
#pragma GCC target("avx2")

namespace avx2 {

inline __m256d toDoubles(const Pixel& p) noexcept {
    std::int32_t bits;
    std::memcpy(&bits, p.data(), sizeof bits);
    return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(bits)));
}

void toDoubleRow(const Pixel* pixels, Index count, double* values) noexcept {
    for (Index x = 0; x < count; ++x) {
        _mm256_storeu_pd(values + 4 * x, toDoubles(pixels[x]));
    }
}

// One target row of a bilinear pass reading the source bytes, or rows converted to doubles
// once (DoubleRow): the same values either way.
struct ByteRow {
    BilinearRow row;
    __m256d iy, yd;
};

struct DoubleRow {
    const double* r[4];
    const std::int32_t* left;
    const std::int32_t* right;
    const double* columnWeights;
    __m256d iy, yd;
};

template <bool Converted>
using PassRow = std::conditional_t<Converted, DoubleRow, ByteRow>;

template <bool Converted>
PassRow<Converted> passRow(const BilinearPlan& plan, DoubleRows& cache, Index y) {
    const __m256d iy = _mm256_set1_pd(plan.rowWeights[2 * y]);
    const __m256d yd = _mm256_set1_pd(plan.rowWeights[2 * y + 1]);
    if constexpr (Converted) {
        DoubleRow d{{}, plan.left.data(), plan.right.data(), plan.columnWeights.data(), iy, yd};
        cache.fetch(plan.rows[y].data(), 4, d.r);
        return d;
    } else {
        return {rowOf(plan, y), iy, yd};
    }
}

inline __m256d weighted(__m256d p, __m256d wx, __m256d wy) noexcept {
    return _mm256_mul_pd(_mm256_mul_pd(p, wx), wy);
}

inline Lanes bilinearLanes(const ByteRow& b, Index x) noexcept {
    const BilinearRow& r = b.row;
    const __m256d ix = _mm256_broadcast_sd(r.columnWeights + 4 * x);
    const __m256d xd = _mm256_broadcast_sd(r.columnWeights + 4 * x + 2);
    __m256d v = weighted(toDoubles(r.r00[r.left[x]]), ix, b.iy);
    v = _mm256_add_pd(v, weighted(toDoubles(r.r10[r.right[x]]), xd, b.iy));
    v = _mm256_add_pd(v, weighted(toDoubles(r.r01[r.left[x]]), ix, b.yd));
    v = _mm256_add_pd(v, weighted(toDoubles(r.r11[r.right[x]]), xd, b.yd));
    return _mm256_cvttpd_epi32(v);
}

inline Lanes bilinearLanes(const DoubleRow& d, Index x) noexcept {
    const __m256d ix = _mm256_broadcast_sd(d.columnWeights + 4 * x);
    const __m256d xd = _mm256_broadcast_sd(d.columnWeights + 4 * x + 2);
    const Index l = 4 * static_cast<Index>(d.left[x]);
    const Index r = 4 * static_cast<Index>(d.right[x]);
    __m256d v = weighted(_mm256_loadu_pd(d.r[0] + l), ix, d.iy);
    v = _mm256_add_pd(v, weighted(_mm256_loadu_pd(d.r[1] + r), xd, d.iy));
    v = _mm256_add_pd(v, weighted(_mm256_loadu_pd(d.r[2] + l), ix, d.yd));
    v = _mm256_add_pd(v, weighted(_mm256_loadu_pd(d.r[3] + r), xd, d.yd));
    return _mm256_cvttpd_epi32(v);
}

template <bool Converted>
void bilinearRows(Image& target, const BilinearPlan& plan) {
    const Index tw = plan.columnCount();
    DoubleRows cache(plan.pixels, plan.stride, toDoubleRow);
    for (Index y = 0; y < plan.rowCount(); ++y) {
        const PassRow<Converted> row = passRow<Converted>(plan, cache, y);
        Pixel* out = tileRow(target, plan, y);
        for (Index x = 0; x < tw; ++x) {
            store(out[x], bilinearLanes(row, x));
        }
    }
}

template <bool FirstConverted, bool SecondConverted>
void trilinearRows(Image& target, const BilinearPlan& first, const BilinearPlan& second) {
    const Index tw = first.columnCount();
    DoubleRows firstCache(first.pixels, first.stride, toDoubleRow);
    DoubleRows secondCache(second.pixels, second.stride, toDoubleRow);
    for (Index y = 0; y < first.rowCount(); ++y) {
        const PassRow<FirstConverted> a = passRow<FirstConverted>(first, firstCache, y);
        const PassRow<SecondConverted> b = passRow<SecondConverted>(second, secondCache, y);
        Pixel* out = tileRow(target, first, y);
        for (Index x = 0; x < tw; ++x) {
            store(out[x], meanOf(bilinearLanes(a, x), bilinearLanes(b, x)));
        }
    }
}

void bilinearInto(Image& target, const BilinearPlan& plan) {
    plan.convertRowsOnce() ? bilinearRows<true>(target, plan) : bilinearRows<false>(target, plan);
}

void trilinearInto(Image& target, const BilinearPlan& first, const BilinearPlan& second) {
    if (first.convertRowsOnce()) {
        second.convertRowsOnce() ? trilinearRows<true, true>(target, first, second)
                                 : trilinearRows<true, false>(target, first, second);
    } else {
        second.convertRowsOnce() ? trilinearRows<false, true>(target, first, second)
                                 : trilinearRows<false, false>(target, first, second);
    }
}

// The M x N taps from source column `column` on; fixed counts, so that everything unrolls.
template <int N, int M>
inline __m128i cubicTaps(const double* const* rows, const __m256d* wy, const double* wx,
                         Index column) noexcept {
    __m128i acc = _mm_setzero_si128();
    for (int m = 0; m < M; ++m) {
        const __m256d w = _mm256_broadcast_sd(wx + m);
        for (int k = 0; k < N; ++k) {
            const __m256d v = _mm256_loadu_pd(rows[k] + 4 * (column + m));
            acc = _mm_add_epi32(acc, _mm256_cvttpd_epi32(weighted(v, w, wy[k])));
        }
    }
    return acc;
}

// One target row whose taps cover N source rows.
template <int N>
void bicubicRow(const CubicRows& r, const CubicAxis& columns, const Pixel* alpha, Pixel* out,
                Index tw) noexcept {
    const std::int32_t* index = columns.index.data();
    const std::int32_t* first = columns.first.data();
    const std::int32_t* last = columns.last.data();
    const std::array<double, 4>* weights = columns.weights.data();
    const double* rows[N > 0 ? N : 1] = {};
    __m256d wy[N > 0 ? N : 1] = {};
    for (int k = 0; k < N; ++k) {
        rows[k] = r.rows[k];
        wy[k] = _mm256_set1_pd(r.weights[k]);
    }
    const __m128i low = _mm_set1_epi32(0xFF);
    for (Index x = 0; x < tw; ++x) {
        const Index xi = index[x];
        const int m0 = first[x];
        const Index column = xi + m0;
        const double* wx = weights[x].data() + m0 + 1;
        __m128i acc;
        switch (last[x] - m0 + 1) {
            case 1:
                acc = cubicTaps<N, 1>(rows, wy, wx, column);
                break;
            case 2:
                acc = cubicTaps<N, 2>(rows, wy, wx, column);
                break;
            case 3:
                acc = cubicTaps<N, 3>(rows, wy, wx, column);
                break;
            case 4:
                acc = cubicTaps<N, 4>(rows, wy, wx, column);
                break;
            default:
                acc = _mm_setzero_si128();
                break;
        }
        store(out[x], _mm_and_si128(acc, low));
        out[x][3] = alpha[xi][3];
    }
}

void bicubicFast(const Image& source, Image& target, const CubicAxis& columns,
                 const CubicAxis& rows) {
    const Index sw = source.width;
    const Index tw = countOf(columns);
    DoubleRows cache(source.data.data(), sw, toDoubleRow);
    for (Index y = 0; y < countOf(rows); ++y) {
        const CubicRows r = cubicRows(cache, rows, y);
        const Pixel* alpha = source.data.data() + static_cast<Index>(rows.index[y]) * sw;
        Pixel* out = tileRow(target, columns, rows, y);
        switch (r.count) {
            case 1:
                bicubicRow<1>(r, columns, alpha, out, tw);
                break;
            case 2:
                bicubicRow<2>(r, columns, alpha, out, tw);
                break;
            case 3:
                bicubicRow<3>(r, columns, alpha, out, tw);
                break;
            case 4:
                bicubicRow<4>(r, columns, alpha, out, tw);
                break;
            default:
                bicubicRow<0>(r, columns, alpha, out, tw);
                break;
        }
    }
}

}  // namespace avx2

#pragma GCC pop_options

bool haveAvx2() noexcept {
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return yes;
}

void bilinearInto(Image& target, const BilinearPlan& plan) {
    haveAvx2() ? avx2::bilinearInto(target, plan) : bilinearBaseline(target, plan);
}

void trilinearInto(Image& target, const BilinearPlan& first, const BilinearPlan& second) {
    haveAvx2() ? avx2::trilinearInto(target, first, second)
               : trilinearBaseline(target, first, second);
}

void bicubicFast(const Image& source, Image& target, const CubicAxis& columns,
                 const CubicAxis& rows) {
    haveAvx2() ? avx2::bicubicFast(source, target, columns, rows)
               : bicubicBaseline(source, target, columns, rows);
}

#else

void bilinearInto(Image& target, const BilinearPlan& plan) {
    bilinearBaseline(target, plan);
}

void trilinearInto(Image& target, const BilinearPlan& first, const BilinearPlan& second) {
    trilinearBaseline(target, first, second);
}

void bicubicFast(const Image& source, Image& target, const CubicAxis& columns,
                 const CubicAxis& rows) {
    bicubicBaseline(source, target, columns, rows);
}

#endif

}  // namespace

ResizeMethod selectResizeMethod(std::string_view selectionText) noexcept {
    if (selectionText.starts_with("neighbour")) {
        return ResizeMethod::neighbour;
    }
    if (selectionText.starts_with("trilinear")) {
        return ResizeMethod::trilinear;
    }
    if (selectionText.starts_with("bicubic")) {
        return ResizeMethod::bicubic;
    }
    return ResizeMethod::bilinear;
}

std::string_view methodName(ResizeMethod method) noexcept {
    switch (method) {
        case ResizeMethod::neighbour:
            return "neighbour";
        case ResizeMethod::bilinear:
            return "bilinear";
        case ResizeMethod::trilinear:
            return "trilinear";
        case ResizeMethod::bicubic:
            return "bicubic";
    }
    return "bilinear";
}

std::optional<ResizeMethod> parseMethodName(std::string_view name) noexcept {
    for (const ResizeMethod method : {ResizeMethod::neighbour, ResizeMethod::bilinear,
                                      ResizeMethod::trilinear, ResizeMethod::bicubic}) {
        if (name == methodName(method)) {
            return method;
        }
    }
    return std::nullopt;
}

Image resizeImage(const Image& source, std::int32_t width, std::int32_t height,
                  ResizeMethod method) {
    switch (method) {
        case ResizeMethod::neighbour:
            return resizeNearest(source, width, height);
        case ResizeMethod::bilinear:
            return resizeBilinear(source, width, height);
        case ResizeMethod::trilinear:
            return resizeTrilinear(source, width, height);
        case ResizeMethod::bicubic:
            return resizeBicubic(source, width, height, 1.0, 0.0);
    }
    return resizeBilinear(source, width, height);
}

Image resizeNearest(const Image& source, std::int32_t width, std::int32_t height) {
    Image target = initImage(width, height);
    // 64 bits hold sw << 16 and x * ratio for every size an image can have; below 32768 nothing
    // overflows 32 bits either, so the values are the ones the 32-bit rule gives.
    const std::int64_t hratio = (std::int64_t{source.width} << 16) / width;
    const std::int64_t vratio = (std::int64_t{source.height} << 16) / height;
    std::vector<std::int32_t> columns(static_cast<std::size_t>(width));
    for (std::int32_t x = 0; x < width; ++x) {
        columns[x] = static_cast<std::int32_t>((x * hratio) >> 16);
    }
    gatherRows(source, target, columns, [vratio](Index y) { return (y * vratio) >> 16; });
    return target;
}

Image resizeNearestFloat(const Image& source, std::int32_t width, std::int32_t height) {
    Image target = initImage(width, height);
    const double hr = static_cast<double>(source.width) / width;
    const double vr = static_cast<double>(source.height) / height;
    std::vector<std::int32_t> columns(static_cast<std::size_t>(width));
    for (std::int32_t x = 0; x < width; ++x) {
        columns[x] = truncatedPosition(x, hr);
    }
    gatherRows(source, target, columns, [vr](Index y) { return truncatedPosition(y, vr); });
    return target;
}

Image resizeBilinear(const Image& source, std::int32_t width, std::int32_t height) {
    Image target = initImage(width, height);
    checkBilinearReads(source.width, source.height, width, height);
    forEachTile(width, height, [&](const Tile& tile) {
        bilinearInto(target, planBilinear(source, width, height, tile));
    });
    return target;
}

std::int32_t trilinearMipSize(std::int32_t source, std::int32_t target) noexcept {
    if (target < source) {
        std::int32_t m = source / 2;
        while (m > target) {
            m /= 2;
        }
        return m;
    }
    // 64 bits, so that a target near the 32-bit limit cannot overflow the doubling.
    std::int64_t m = source;
    while (m < target) {
        m *= 2;
    }
    return static_cast<std::int32_t>(std::min<std::int64_t>(m, INT32_MAX));
}

Image resizeTrilinear(const Image& source, std::int32_t width, std::int32_t height) {
    Image target = initImage(width, height);
    checkBilinearReads(source.width, source.height, width, height);
    // The mip level is never made: the second pass reads the source through the level's
    // nearest-neighbour map. It still fails where making the level would.
    const std::int32_t mw = trilinearMipSize(source.width, width);
    const std::int32_t mh = trilinearMipSize(source.height, height);
    checkedByteCount(mw, mh, 4);
    checkBilinearReads(mw, mh, width, height);
    const double hr = static_cast<double>(source.width) / mw;
    const double vr = static_cast<double>(source.height) / mh;
    forEachTile(width, height, [&](const Tile& tile) {
        const BilinearPlan first = planBilinear(source, width, height, tile);
        const BilinearPlan second = planBilinear(
            source.data.data(), source.width, mw, mh, width, height, tile,
            [hr](std::int32_t u) { return truncatedPosition(u, hr); },
            [vr](std::int32_t v) { return truncatedPosition(v, vr); });
        trilinearInto(target, first, second);
    });
    return target;
}

Image resizeBicubic(const Image& source, std::int32_t width, std::int32_t height, double b,
                    double c) {
    Image target = initImage(width, height);
    const double columnRatio = static_cast<double>(source.width) / width;
    const double rowRatio = static_cast<double>(source.height) / height;
    // The kernels give the same values; which one a tile takes depends on that tile alone.
    forEachTile(width, height, [&](const Tile& tile) {
        const CubicAxis columns =
            makeCubicAxis(columnRatio, tile.x0, tile.x1, source.width, true, b, c);
        const CubicAxis rows =
            makeCubicAxis(rowRatio, tile.y0, tile.y1, source.height, false, b, c);
        // Only unusual B and C leave the range of the fast kernels.
        const bool inFastRange =
            columns.finite && rows.finite && columns.largest * 255 * rows.largest < kFastTapLimit;
        if (inFastRange && rowCacheFits(source.width, tile.pixels())) {
            bicubicFast(source, target, columns, rows);
        } else if (inFastRange) {
            bicubicPlain(source, target, columns, rows, fastTap);
        } else {
            bicubicPlain(source, target, columns, rows,
                         [](double v) { return wrapped(std::trunc(v)); });
        }
    });
    return target;
}

double cubicWeight(double x, double b, double c) noexcept {
    const double a = std::fabs(x);
    if (a < 1) {
        return ((12 - 9 * b - 6 * c) * a * a * a + (-18 + 12 * b + 6 * c) * a * a + (6 - 2 * b)) /
               6;
    }
    if (a < 2) {
        return ((-b - 6 * c) * a * a * a + (6 * b + 30 * c) * a * a + (-12 * b - 48 * c) * a +
                (8 * b + 24 * c)) /
               6;
    }
    return 0;
}

Pixel blendPixel(const Pixel& a, const Pixel& b, float t, double d) noexcept {
    Pixel out{};
    const double weight = t;
    for (int k = 0; k < 4; ++k) {
        out[k] = static_cast<std::uint8_t>(wrapped(std::trunc(a[k] + (b[k] - a[k]) * weight / d)));
    }
    return out;
}

}  // namespace duoglance
