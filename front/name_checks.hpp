// The checks a list of paths passes by the names alone, before anything is read.
//
// In: the paths as dropped or named, in their order. Out: the first refusal's text for the
// status line or the command line, or nothing when the names pass. Reads no file and cannot
// fail; whether the files decode is found out later (decode_pair.hpp).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duoglance {

inline constexpr std::string_view kNeedTwoFiles = "Please provide exactly two image files";
inline constexpr std::string_view kTypesDiffer = "Image types must be the same";
inline constexpr std::string_view kInvalidFile = "Invalid file: ";  // then the file's name

// The first refusal that the names alone give: not two paths, extensions that differ once
// lower-cased, an extension that is not supported (kInvalidFile + the first file's name).
std::optional<std::string> refuseByName(const std::vector<std::string>& paths);

// The refusal that one file's name alone gives, when it is to wait for the second of its pair:
// an extension that is not supported (kInvalidFile + its name).
std::optional<std::string> refuseFirstByName(const std::string& path);

}  // namespace duoglance
