// The option a misspelt one was most likely meant to be.
//
// In: the long option names a parser knows ("--threshold", ...) and an argument it did not
// expect. Out: the name nearest to that argument, when it is close enough to be a slip of the
// keyboard ("--threshold" for "--treshold", "--thershold", "-threshold" or "--treshold=0.2");
// nothing for an argument that is no option or is far from every name. Reads nothing and cannot
// fail but for memory.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duoglance {

std::optional<std::string> nearestOption(const std::vector<std::string>& names,
                                         std::string_view given);

// The edits that turn a into b: a character put in, taken out or replaced, or two neighbours
// swapped, each counting one.
std::size_t editDistance(std::string_view a, std::string_view b);

}  // namespace duoglance
