// The byte difference per instruction set: engine/difference_sse2.cpp and
// engine/difference_avx2.cpp, held to the plain forms of engine/difference.cpp. Called only
// where hasKernel allows; a build without the instructions gives the plain results there.
// Internal to engine/difference*.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace duoglance::difference {

void absDiffBytesSse2(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                      std::size_t count) noexcept;
std::uint64_t sumAbsDiffBytesSse2(const std::uint8_t* a, const std::uint8_t* b,
                                  std::size_t count) noexcept;

void absDiffBytesAvx2(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                      std::size_t count) noexcept;
std::uint64_t sumAbsDiffBytesAvx2(const std::uint8_t* a, const std::uint8_t* b,
                                  std::size_t count) noexcept;

}  // namespace duoglance::difference
