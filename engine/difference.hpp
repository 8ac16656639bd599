// The difference image and the similarity of two images of equal size.
//
// Both measures pair pixels by their index in data and treat the four channels alike, alpha
// included: channel c of pixel i contributes |a[i][c] - b[i][c]|. Inputs are read-only; b must
// hold at least as many pixels as a (only its first a.width * a.height take part), otherwise
// IndexError "index n not in 0 .. n-1", n being b's pixel count ("index out of bounds, the
// container is empty" when b has none). Nothing else can fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/kernel.hpp"
#include "images/image.hpp"

namespace duoglance {

// A new image of a's size whose every byte is the absolute difference of the two inputs' bytes.
Image diffImage(const Image& a, const Image& b);
// The same, for a b that is given away: when b has a's pixel count, the difference is made in
// b's own pixels, so that a comparison holds two images instead of three.
Image diffImage(const Image& a, Image&& b);

// The sum of all byte differences over 255 * 4 * (a's pixel count): 0 for identical images, at
// most 0.75 for two opaque ones, 1 at the most. 0 for an image without pixels.
double diffRatio(const Image& a, const Image& b);

// The ratio of a byte-difference sum over pixels pixels: sum / (255 * pixels * 4), 0 for none.
// diffRatio gives ratioOfSum(its sum, a's pixel count), to the bit.
double ratioOfSum(std::uint64_t sum, std::uint64_t pixels) noexcept;

// 100 - 100 * ratio with exactly three decimals and a full stop, whatever the locale: "99.902".
std::string similarityText(double ratio);

namespace detail {

// out[k] = |a[k] - b[k]| for k < count; the vector form where the processor has one.
void absDiffBytes(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                  std::size_t count) noexcept;
// The sum of |a[k] - b[k]| for k < count; exact.
std::uint64_t sumAbsDiffBytes(const std::uint8_t* a, const std::uint8_t* b,
                              std::size_t count) noexcept;

// The same, one byte at a time: the definition the vector forms are held to.
void absDiffBytesPlain(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                       std::size_t count) noexcept;
std::uint64_t sumAbsDiffBytesPlain(const std::uint8_t* a, const std::uint8_t* b,
                                   std::size_t count) noexcept;

// The same the given way (the plain way where the processor lacks it): for tests and benchmarks.
void absDiffBytesWith(Kernel kernel, const std::uint8_t* a, const std::uint8_t* b,
                      std::uint8_t* out, std::size_t count) noexcept;
std::uint64_t sumAbsDiffBytesWith(Kernel kernel, const std::uint8_t* a, const std::uint8_t* b,
                                  std::size_t count) noexcept;

}  // namespace detail
}  // namespace duoglance
