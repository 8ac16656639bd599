// Resampling: bringing an image to another width and height, four ways.
//
// Every method reads the source read-only and returns a new image of exactly the requested size,
// whose every pixel is written once. The arithmetic is fixed to the bit: positions truncate and
// never round, and there is no half-pixel offset (target pixel 0 maps to source position 0).
// Target sizes are at least 1 in both directions; the source has at least one pixel.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/kernel.hpp"
#include "images/image.hpp"

namespace duoglance {

enum class ResizeMethod {
    neighbour,  // nearest neighbour, 16.16 fixed-point ratios
    bilinear,   // four taps; the default
    trilinear,  // the mean of a bilinear result and a bilinear result from a mip level
    bicubic,    // sixteen taps of the Mitchell-Netravali kernel, B = 1 and C = 0
};

// The method a selection text (the program's own name, lower-cased) asks for: it begins with
// "neighbour", "trilinear" or "bicubic", tested in that order; bilinear otherwise.
ResizeMethod selectResizeMethod(std::string_view selectionText) noexcept;

// "neighbour", "bilinear", "trilinear", "bicubic", and back.
std::string_view methodName(ResizeMethod method) noexcept;
std::optional<ResizeMethod> parseMethodName(std::string_view name) noexcept;

// The source resampled to width x height by method, bicubic with B = 1 and C = 0.
// Throws what the method throws.
Image resizeImage(const Image& source, std::int32_t width, std::int32_t height,
                  ResizeMethod method);

// Nearest neighbour in 16.16 fixed point: source column (x * ((sw << 16) / tw)) >> 16, rows
// alike. Sources 32768 pixels or more wide or high are computed in 64 bits by the same rule.
Image resizeNearest(const Image& source, std::int32_t width, std::int32_t height);

// Nearest neighbour with double ratios sw / tw and sh / th, positions truncated.
Image resizeNearestFloat(const Image& source, std::int32_t width, std::int32_t height);

// Bilinear with ratios (sw - 1) / tw and (sh - 1) / th. Its four reads are checked against the
// source: a read at or past the end throws IndexError "index i not in 0 .. sw*sh-1". Sources at
// least 2 x 2 never fail; a source one pixel high always does.
Image resizeBilinear(const Image& source, std::int32_t width, std::int32_t height);

// The mean (blendPixel with t 0.5, d 1) of resizeBilinear of the source and resizeBilinear of
// a mip level made by resizeNearestFloat. Throws what either bilinear pass throws.
Image resizeTrilinear(const Image& source, std::int32_t width, std::int32_t height);

// The mip level's size along one axis: halved (at least once) until at most target when
// shrinking, doubled while below target otherwise.
std::int32_t trilinearMipSize(std::int32_t source, std::int32_t target) noexcept;

// Sixteen-tap cubic filter with ratios sw / tw and sh / th; taps outside the source are
// skipped; every tap's product is truncated into an 8-bit accumulator. Alpha is copied from the
// source pixel at the truncated position. Never reads outside the source.
Image resizeBicubic(const Image& source, std::int32_t width, std::int32_t height, double b,
                    double c);

// The Mitchell-Netravali kernel with parameters B and C at x.
double cubicWeight(double x, double b, double c) noexcept;

// Each channel trunc(a + (b - a) * t / d).
Pixel blendPixel(const Pixel& a, const Pixel& b, float t, double d) noexcept;

namespace detail {

// resizeImage and resizeBicubic the given way (the plain way where the processor lacks it): for
// tests and benchmarks. Every kernel gives the same pixels.
Image resizeImageWith(Kernel kernel, const Image& source, std::int32_t width, std::int32_t height,
                      ResizeMethod method);
Image resizeBicubicWith(Kernel kernel, const Image& source, std::int32_t width, std::int32_t height,
                        double b, double c);

}  // namespace detail

}  // namespace duoglance
