// 64-bit positions in a file opened with stdio, on each system (its own call on Windows, where a
// long and stdio's off_t have 32 bits). Private to images/; the library decoders seek with it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

namespace duoglance::detail {

// Moves file to offset bytes from whence (SEEK_SET, SEEK_CUR, SEEK_END); false when it cannot.
bool seekFile(std::FILE* file, std::int64_t offset, int whence) noexcept;

// The position of file, or nullopt when it cannot be told.
std::optional<std::uint64_t> filePosition(std::FILE* file) noexcept;

// The size of file in bytes, its position kept; 0 when it cannot be told.
std::uint64_t fileSize(std::FILE* file) noexcept;

}  // namespace duoglance::detail
