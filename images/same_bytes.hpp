// Whether two files hold the same bytes, told without holding either whole.
//
// In: two paths (UTF-8, as the decoders take them). Out: true only when both open as regular
// files (as the decoders open them) and have the same size and the same bytes; false for any
// difference and for anything that cannot be opened or read, which the decoders then report in
// their own words. The sizes are compared first, then the bytes in blocks of kSameBytesBlock,
// stopping at the first block that differs. Nothing is written; nothing throws.
#pragma once

#include <cstddef>
#include <string>

namespace duoglance {

// The bytes read from each file at a time: small beside any image, large enough for the
// system to read ahead.
inline constexpr std::size_t kSameBytesBlock = std::size_t{1} << 16;

bool sameFileBytes(const std::string& first, const std::string& second);

}  // namespace duoglance
