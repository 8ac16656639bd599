// Connected groups of changed pixels: where the changes are.
//
// Two changed pixels belong to one region when a chain of changed pixels joins them, each next
// to the one before in one of the eight directions. The runs come in storage order (as the
// change pass gives them); labelling unites runs of neighbouring rows that touch or meet at a
// corner, so its cost grows with the number of runs, not of pixels. Pure; nothing fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/change_pass.hpp"
#include "engine/ignore_mask.hpp"

namespace duoglance {

struct Region {
    Box box;  // the smallest box holding every pixel of the region
    std::uint64_t pixels = 0;

    friend bool operator==(const Region&, const Region&) = default;
};

struct RegionList {
    std::vector<Region> largest;  // the largest first; of equal ones, the one met first
    std::uint64_t count = 0;      // all regions, listed or not
};

// The regions of the runs, at most maxListed of them listed.
RegionList findRegions(const std::vector<PixelRun>& runs, std::size_t maxListed);

// The smallest box holding every run; none without runs.
std::optional<Box> boundsOf(const std::vector<PixelRun>& runs);

}  // namespace duoglance
