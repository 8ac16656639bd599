// The faces of what an input's header says and the comparison leaves aside (image_facts.hpp):
// the JSON keys of an input's facts and the --report lines that note them. Every face reads its
// keys and words from here. Constant texts, Qt-free, no state.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "images/image_facts.hpp"

namespace duoglance {

// The JSON: "inputs" is an array of one object per input, FIRST then SECOND, with these keys.
inline constexpr std::string_view kInputsKey = "inputs";
inline constexpr std::string_view kBitsPerChannelKey = "bitsPerChannel";
inline constexpr std::string_view kOrientationKey = "orientation";    // 1 to 8, or null
inline constexpr std::string_view kAutoOrientedKey = "autoOriented";  // turned before comparing
inline constexpr std::string_view kColourProfileKey = "colourProfile";
inline constexpr std::string_view kProfileIgnored = "ignored";  // its value; null without one

// The option that turns images upright by their EXIF orientation before comparing.
inline constexpr std::string_view kAutoOrientOption = "--auto-orient";

// True when --auto-orient turns an image of these facts.
bool isTurned(const ImageFacts& facts, bool autoOrient) noexcept;

// The --report lines about the input named name, each "Note: ...", without a line end; none
// when the comparison saw the file as it means to be seen: 8 bits per channel or fewer, upright
// (or turned by --auto-orient, which a line notes too), no colour profile.
std::vector<std::string> inputNotes(std::string_view name, const ImageFacts& facts,
                                    bool autoOrient);

}  // namespace duoglance
