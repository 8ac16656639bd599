/*
 * Groups runs of changed pixels into regions without visiting the pixels. findRegions walks the
 * rows from the top and unites touching runs in RunSets, then passes over the runs again to grow
 * one Extent per set, and last sorts only as many as it lists. The order matters: a run's root is
 * final only when all rows have been united.
 */
#include "engine/regions.hpp"

#include <algorithm>
#include <numeric>

namespace duoglance {

namespace {

// Union-find over run indices, by size with path halving.
class RunSets {
public:
    explicit RunSets(std::size_t count) : parent_(count), size_(count, 1) {
        std::iota(parent_.begin(), parent_.end(), std::size_t{0});
    }

    std::size_t find(std::size_t k) {
        while (parent_[k] != k) {
            // Each step points a node at its grandparent, which shortens the path for later calls;
            // so even a lookup writes to parent_.
            parent_[k] = parent_[parent_[k]];
            k = parent_[k];
        }
        return k;
    }

    void unite(std::size_t p, std::size_t q) {
        p = find(p);
        q = find(q);
        if (p == q) {
            return;
        }
        // The smaller tree goes under the larger root, which keeps paths short.
        if (size_[p] < size_[q]) {
            std::swap(p, q);
        }
        parent_[q] = p;
        size_[p] += size_[q];
    }

private:
    std::vector<std::size_t> parent_;
    // Counted in runs, not pixels, and up to date only at roots.
    std::vector<std::size_t> size_;
};

struct Extent {
    std::int32_t x0, y0, x1, y1;  // inclusive
    std::uint64_t pixels;
    std::size_t firstRun;  // regions of equal size are ordered by where they begin
};

}  // namespace

std::optional<Box> boundsOf(const std::vector<PixelRun>& runs) {
    if (runs.empty()) {
        return std::nullopt;
    }
    std::int32_t x0 = runs.front().x;
    std::int32_t x1 = runs.front().x + runs.front().length;
    for (const PixelRun& run : runs) {
        x0 = std::min(x0, run.x);
        x1 = std::max(x1, run.x + run.length);
    }
    // Storage order puts the top row first and the bottom row last, so only columns need the loop.
    const std::int32_t y0 = runs.front().y;
    const std::int32_t y1 = runs.back().y + 1;
    return Box{x0, y0, x1 - x0, y1 - y0};
}

RegionList findRegions(const std::vector<PixelRun>& runs, std::size_t maxListed) {
    RegionList list;
    RunSets sets(runs.size());
    // [previous, current) is the row above the one that starts at current.
    std::size_t previous = 0;
    std::size_t current = 0;
    while (current < runs.size()) {
        const std::int32_t y = runs[current].y;
        std::size_t next = current;
        while (next < runs.size() && runs[next].y == y) {
            ++next;
        }
        // A row without runs separates regions: runs in rows 3 and 5 alone never unite.
        if (current > 0 && runs[current - 1].y == y - 1) {
            // Both rows run left to right: walk them together. Runs p (above) and r touch,
            // corners included, when p starts at most one past r's end and ends at most one
            // before r's start.
            std::size_t p = previous;
            for (std::size_t r = current; r < next; ++r) {
                const std::int32_t rStart = runs[r].x;
                const std::int32_t rEnd = runs[r].x + runs[r].length;  // one past the last
                // A run that ends left of this one also ends left of the later ones, so p never
                // moves back. The strict < keeps corners: columns 2 to 4 above end at 5 and meet a
                // run starting at 5.
                while (p < current && runs[p].x + runs[p].length < rStart) {
                    ++p;
                }
                // q scans ahead while p stays, because one wide run above may also touch the next
                // run below.
                for (std::size_t q = p; q < current && runs[q].x <= rEnd; ++q) {
                    sets.unite(q, r);
                }
            }
        }
        previous = current;
        current = next;
    }

    std::vector<Extent> extents;
    // Maps a root to its place in extents; SIZE_MAX means no run of that set has been met yet.
    std::vector<std::size_t> slot(runs.size(), SIZE_MAX);
    for (std::size_t k = 0; k < runs.size(); ++k) {
        const std::size_t root = sets.find(k);
        const PixelRun& run = runs[k];
        const std::int32_t last = run.x + run.length - 1;
        // The first run met is in the region's top row, so y0 is final here. Pixels start at 0
        // because this run is added below like the others.
        if (slot[root] == SIZE_MAX) {
            slot[root] = extents.size();
            extents.push_back({run.x, run.y, last, run.y, 0, k});
        }
        Extent& e = extents[slot[root]];
        e.x0 = std::min(e.x0, run.x);
        e.x1 = std::max(e.x1, last);
        e.y1 = std::max(e.y1, run.y);
        e.pixels += static_cast<std::uint64_t>(run.length);
    }
    list.count = extents.size();
    // With maxListed 0 nothing is listed, but count still holds the total.
    const std::size_t listed = std::min(maxListed, extents.size());
    auto larger = [](const Extent& l, const Extent& r) {
        // partial_sort is not stable; firstRun differs between regions, so it settles ties the
        // same way each time.
        return l.pixels != r.pixels ? l.pixels > r.pixels : l.firstRun < r.firstRun;
    };
    std::partial_sort(extents.begin(), extents.begin() + static_cast<std::ptrdiff_t>(listed),
                      extents.end(), larger);
    list.largest.reserve(listed);
    for (std::size_t k = 0; k < listed; ++k) {
        const Extent& e = extents[k];
        // Both ends are inclusive, hence the + 1: columns 4 to 6 are 3 wide.
        list.largest.push_back({Box{e.x0, e.y0, e.x1 - e.x0 + 1, e.y1 - e.y0 + 1}, e.pixels});
    }
    return list;
}

}  // namespace duoglance
