/*
 * Turns the rows of two images into bands that pair, remove or insert them, then lays either image
 * out on the frame those bands make. alignRows runs shortestEdit on the whole images with a hashed
 * byte comparison, then again inside the gaps that leaves, with a colour threshold per pixel.
 * walkEdits replays a script in row order and BandList joins what it is given into bands, so bands
 * have to be added top to bottom. alignedImage reads the finished bands, which give both images
 * the same height and row positions.
 */
#include "engine/row_alignment.hpp"

#include <algorithm>
#include <cstring>

#include "engine/colour_delta.hpp"

namespace duoglance {

namespace {

// A match moves on one row in both images, a remove only in the first, an insert only in the
// second.
enum class Edit : std::uint8_t { match, remove, insert };

// Myers' greedy search for the shortest edit script of n rows into m rows, equal(i, j) telling
// whether row i of the one may stand for row j of the other. Every round's furthest reaches are
// kept for the way back: round d's slice holds the diagonals -d - 1 to d + 1, so the trace of
// d rounds is (d + 1) * (d + 3) values. None when more than maxD edits are needed.
template <typename Equal>
std::optional<std::vector<Edit>> shortestEdit(std::int32_t n, std::int32_t m, const Equal& equal,
                                              std::size_t maxD) {
    // Removing all n rows and inserting all m always works, so no search needs more than n + m
    // rounds.
    const auto limit =
        static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{n} + m, std::int64_t(maxD)));
    // Diagonal k = x - y lives at reach[offset + k]. One spare slot at each end is needed because
    // the slice saved for round d spans one diagonal more than it writes: limit 2 gives offset 3
    // and 7 slots.
    const std::int32_t offset = limit + 1;
    // The zeros also seed round 0, which steps down from diagonal 1 at x = 0 and so starts at (0,
    // 0).
    std::vector<std::int32_t> reach(static_cast<std::size_t>(2 * limit + 3), 0);
    std::vector<std::int32_t> trace;
    for (std::int32_t d = 0; d <= limit; ++d) {
        // Saved before the round writes, so slice d holds the reaches round d chooses from, which
        // the way back has to see again.
        trace.insert(trace.end(), reach.begin() + (offset - d - 1),
                     reach.begin() + (offset + d + 2));
        // Round d writes only diagonals of d's parity and reads only the others, so reach can be
        // updated in place.
        for (std::int32_t k = -d; k <= d; k += 2) {
            // A step down is an insert and keeps x; a step right is a remove and adds one. The
            // neighbour that reaches further wins, a tie going right.
            const bool down = k == -d || (k != d && reach[offset + k - 1] < reach[offset + k + 1]);
            std::int32_t x = down ? reach[offset + k + 1] : reach[offset + k - 1] + 1;
            std::int32_t y = x - k;
            while (x < n && y < m && equal(x, y)) {
                ++x;
                ++y;
            }
            reach[offset + k] = x;
            if (x < n || y < m) {
                continue;
            }
            std::vector<Edit> edits;
            for (std::int32_t back = d; back >= 0; --back) {
                // The slices before this one hold 3 + 5 + ... values, back * (back + 2) in all:
                // round 2 starts at 8.
                const std::int32_t* slice =
                    trace.data() + static_cast<std::ptrdiff_t>(back) * (back + 2);
                auto at = [slice, back](std::int32_t diagonal) {
                    return slice[diagonal + back + 1];
                };
                const std::int32_t kHere = x - y;
                // This has to stay the same test as in the forward pass, ties included, or the
                // path walked back is not the one taken.
                const bool wentDown =
                    kHere == -back || (kHere != back && at(kHere - 1) < at(kHere + 1));
                const std::int32_t prevK = wentDown ? kHere + 1 : kHere - 1;
                const std::int32_t prevX = at(prevK);
                const std::int32_t prevY = prevX - prevK;
                // Undoes the matches that followed the round's edit, leaving x at prevX after an
                // insert and at prevX + 1 after a remove. In round 0 prevY is -1, and the run ends
                // at (0, 0).
                for (; x > prevX && y > prevY; --x, --y) {
                    edits.push_back(Edit::match);
                }
                // Round 0 made no edit; its step from diagonal 1 was only the seed.
                if (back > 0) {
                    edits.push_back(x == prevX ? Edit::insert : Edit::remove);
                }
                x = prevX;
                y = prevY;
            }
            std::reverse(edits.begin(), edits.end());
            return edits;
        }
    }
    return std::nullopt;
}

// A row's bytes folded eight at a time; equal rows have equal hashes, and a match is checked.
std::uint64_t rowHash(const std::uint8_t* row, std::size_t bytes) {
    std::uint64_t hash = 0x243F6A8885A308D3ULL ^ bytes;
    std::size_t k = 0;
    for (; k + 8 <= bytes; k += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, row + k, 8);
        hash = (hash ^ word) * 0x9E3779B97F4A7C15ULL;
        // Multiplying carries bits only upwards; the shift brings high ones back down.
        hash ^= hash >> 29;
    }
    // Bytes short of a whole word: a row of 3 pixels has 12, one word and four of these.
    for (; k < bytes; ++k) {
        hash = (hash ^ row[k]) * 0x100000001B3ULL;
    }
    return hash;
}

// Builds the bands, joining a row to the band before when it continues it.
class BandList {
public:
    // Empty heights are dropped, so callers can pass on every part of a split untested.
    void add(RowStep step, std::int32_t firstY, std::int32_t secondY, std::int32_t height = 1) {
        if (height <= 0) {
            return;
        }
        if (!bands_.empty()) {
            RowBand& last = bands_.back();
            // A matched band has to go on in both images; a removed or inserted one advances in
            // its own image while the other position stands still. Five matched rows from (0, 2)
            // take in (5, 7) but not (5, 8), whose offset differs.
            const bool continues =
                last.step == step &&
                (step == RowStep::matched
                     ? last.firstY + last.height == firstY && last.secondY + last.height == secondY
                 : step == RowStep::removed
                     ? last.firstY + last.height == firstY && last.secondY == secondY
                     : last.secondY + last.height == secondY && last.firstY == firstY);
            if (continues) {
                last.height += height;
                return;
            }
        }
        bands_.push_back({step, firstY, secondY, height});
    }

    // Rows a[i0, i1) and b[j0, j1) paired from the top, the rows over removed or inserted.
    void addInOrder(std::int32_t i0, std::int32_t i1, std::int32_t j0, std::int32_t j1) {
        // At most one of the last two bands has rows. With a[3, 5) and b[3, 8), two rows pair at
        // (3, 3), nothing is removed, and three are inserted at (5, 5).
        const std::int32_t paired = std::min(i1 - i0, j1 - j0);
        add(RowStep::matched, i0, j0, paired);
        add(RowStep::removed, i0 + paired, j1, i1 - i0 - paired);
        add(RowStep::inserted, i1, j0 + paired, j1 - j0 - paired);
    }

    std::vector<RowBand> take() { return std::move(bands_); }

private:
    std::vector<RowBand> bands_;
};

// Walks edits of rows a[i0, ...) against b[j0, ...): matches go to matched, and each stretch
// between two matches to gap(i0, i1, j0, j1).
template <typename Gap>
void walkEdits(const std::vector<Edit>& edits, std::int32_t i, std::int32_t j, BandList& bands,
               const Gap& gap) {
    // Where the last match ended; the cursors i and j run ahead of it through removes and inserts.
    std::int32_t gapI = i;
    std::int32_t gapJ = j;
    for (const Edit edit : edits) {
        if (edit == Edit::match) {
            // The gap goes out before the match that closes it, to keep the bands in row order.
            if (gapI != i || gapJ != j) {
                gap(gapI, i, gapJ, j);
            }
            bands.add(RowStep::matched, i++, j++);
            gapI = i;
            gapJ = j;
        } else if (edit == Edit::remove) {
            ++i;
        } else {
            ++j;
        }
    }
    // Edits after the last match have no later match to report them.
    if (gapI != i || gapJ != j) {
        gap(gapI, i, gapJ, j);
    }
}

}  // namespace

std::int64_t RowAlignment::alignedHeight() const noexcept {
    std::int64_t rows = 0;
    for (const RowBand& band : bands) {
        rows += band.height;
    }
    return rows;
}

std::optional<RowAlignment> alignRows(const Image& a, const Image& b, double threshold,
                                      std::size_t maxDifference, ColourMetric metric) {
    // The columns both have; each image's rows are its own width apart.
    const auto width = static_cast<std::size_t>(std::min(a.width, b.width));
    const std::size_t rowBytes = width * sizeof(Pixel);
    // Only the shared columns are hashed, but rows are stepped by the image's full width: at
    // widths 100 and 80, 320 bytes of each row are hashed, the rows 400 and 320 bytes apart.
    auto hashes = [rowBytes](const Image& image) {
        std::vector<std::uint64_t> hashed(static_cast<std::size_t>(image.height));
        const std::size_t stride = static_cast<std::size_t>(image.width) * sizeof(Pixel);
        for (std::size_t y = 0; y < hashed.size(); ++y) {
            hashed[y] = rowHash(image.bytes() + y * stride, rowBytes);
        }
        return hashed;
    };
    const std::vector<std::uint64_t> hashA = hashes(a);
    const std::vector<std::uint64_t> hashB = hashes(b);
    const auto rowA = [&a](std::int32_t y) {
        return a.data.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(a.width);
    };
    const auto rowB = [&b](std::int32_t y) {
        return b.data.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(b.width);
    };
    const auto exact = [&](std::int32_t i, std::int32_t j) {
        return hashA[static_cast<std::size_t>(i)] == hashB[static_cast<std::size_t>(j)] &&
               std::memcmp(rowA(i), rowB(j), rowBytes) == 0;
    };
    const std::optional<std::vector<Edit>> edits =
        shortestEdit(a.height, b.height, exact, maxDifference);
    if (!edits) {
        return std::nullopt;
    }
    // Used for the YIQ metric only; deltaE00 is compared with threshold itself.
    const double maxDelta = maxDeltaFor(threshold);
    BandList bands;
    // Between two runs of equal rows, rows within the threshold; what is left, in order.
    const auto nearGap = [&](std::int32_t i0, std::int32_t i1, std::int32_t j0, std::int32_t j1) {
        const auto near = [&](std::int32_t i, std::int32_t j) {
            const Pixel* p = rowA(i0 + i);
            const Pixel* q = rowB(j0 + j);
            for (std::size_t x = 0; x < width; ++x) {
                if (p[x] != q[x] &&
                    (metric == ColourMetric::yiq ? yiqDelta(p[x], q[x]) > maxDelta
                                                 : deltaE00(p[x], q[x]) > threshold)) {
                    return false;
                }
            }
            return true;
        };
        // A gap holds only rows the first script removed or inserted, at most maxDifference
        // together, so this search always finds a script. None therefore means that one side is
        // empty and there is nothing to pair.
        const std::optional<std::vector<Edit>> inner =
            i0 == i1 || j0 == j1 ? std::nullopt
                                 : shortestEdit(i1 - i0, j1 - j0, near, maxDifference);
        if (!inner) {
            bands.addInOrder(i0, i1, j0, j1);
            return;
        }
        // near counts rows from the gap's corner, so the walk starts at i0 and j0 to give image
        // rows again. What is still left is paired as matched even where its colours differ.
        walkEdits(*inner, i0, j0, bands, [&bands](auto ri0, auto ri1, auto rj0, auto rj1) {
            bands.addInOrder(ri0, ri1, rj0, rj1);
        });
    };
    walkEdits(*edits, 0, 0, bands, nearGap);
    RowAlignment alignment;
    alignment.bands = bands.take();
    // Counted from the final bands, not from the first script: a changed row is a remove and an
    // insert there, but counts as neither once paired.
    for (const RowBand& band : alignment.bands) {
        if (band.step == RowStep::inserted) {
            alignment.insertedRows += band.height;
        } else if (band.step == RowStep::removed) {
            alignment.removedRows += band.height;
        }
    }
    return alignment;
}

Image alignedImage(const Image& image, const RowAlignment& alignment, bool first) {
    Image aligned = initImage(image.width, static_cast<std::int32_t>(alignment.alignedHeight()));
    const auto width = static_cast<std::size_t>(image.width);
    std::size_t row = 0;
    for (const RowBand& band : alignment.bands) {
        // The second test holds for removed rows in the first image and for inserted rows in the
        // second.
        const bool has = band.step == RowStep::matched || (band.step == RowStep::removed) == first;
        if (has) {
            const std::size_t from = static_cast<std::size_t>(first ? band.firstY : band.secondY);
            std::copy_n(image.data.data() + from * width,
                        static_cast<std::size_t>(band.height) * width,
                        aligned.data.data() + row * width);
        }
        // Advances for absent rows too, which leaves them as initImage made them and keeps later
        // rows level with the other image.
        row += static_cast<std::size_t>(band.height);
    }
    return aligned;
}

}  // namespace duoglance
