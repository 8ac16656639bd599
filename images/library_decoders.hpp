// The formats that libraries other than stb decode: WebP (libwebp), TIFF (libtiff) and AVIF
// (libavif with dav1d). Private to images/; image_file.cpp asks here first, by the file's
// content, and hands every other file to stb.
//
// In: an open regular file, read from its start (any content: the bytes come from outside).
// Out: a header read without decoding the pixels, or the pixels as 8 bits per channel. Each
// decoder checks the declared size before it allocates (at most kMaxLibrarySide a side and a
// block that fits 32 bits, else "too large"), reads only the first image of the file, and
// keeps each library's own allocations and threads bounded. Failures throw STBIException with
// the library's own text where it gives one, else one of the texts below; the texts are made
// per call, so that two decodes on two threads never see each other's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "images/image_file.hpp"
#include "images/stb_guards.hpp"

namespace duoglance::detail {

enum class LibraryFormat { webp, tiff, avif };

// How many leading bytes libraryFormatOf reads: an AVIF file's brands are in its first box.
inline constexpr std::size_t kSignatureBytes = 64;

// The format the first bytes of a file show when a library here decodes it; nullopt for the
// formats stb decodes, and for anything else.
std::optional<LibraryFormat> libraryFormatOf(const std::uint8_t* bytes, std::size_t size);

// The format of file by its first bytes; leaves the file at its start.
std::optional<LibraryFormat> libraryFormatOf(std::FILE* file);

// The largest width or height any of these decoders delivers, stb's own limit.
inline constexpr std::int64_t kMaxLibrarySide = std::int64_t{1} << 24;

// The text of a file whose declared size exceeds the limits, stb's own for it.
inline constexpr const char* kTooLarge = "too large";

// Pixels delivered by a library decoder, released by duoglanceStbFree.
struct LibraryPixels {
    DecodedPixels pixels;
    int width = 0;
    int height = 0;
    int channelsInFile = 0;  // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
};

// The header of file in format, or nullopt when the library cannot read one (decoding then
// says why). Never throws.
std::optional<ImageHeader> readLibraryHeader(LibraryFormat format, std::FILE* file);

// The pixels of file in format, desiredChannels (1 to 4) a pixel, or the file's own count when
// desiredChannels is 0 or less; converted with stb's rules (its luma weights for grey).
LibraryPixels decodeLibraryImage(LibraryFormat format, std::FILE* file, int desiredChannels);

// The WebP, TIFF and AVIF decoders, each in a file of its own; RGBA, 4 bytes a pixel. A build
// without one of the libraries (the Windows build, see docs/WINDOWS.md) has a stand-in that
// refuses with kFormatNotBuilt.
std::optional<ImageHeader> readWebpHeader(std::FILE* file) noexcept;
LibraryPixels decodeWebp(std::FILE* file);
std::optional<ImageHeader> readTiffHeader(std::FILE* file) noexcept;
LibraryPixels decodeTiff(std::FILE* file);
std::optional<ImageHeader> readAvifHeader(std::FILE* file) noexcept;
LibraryPixels decodeAvif(std::FILE* file);

// A block of width * height * 4 bytes for decoded pixels, from the allocator stb decodes into,
// after the limits above: throws STBIException kTooLarge past them and "outofmem" when there is
// no memory.
DecodedPixels allocateRgba(std::int64_t width, std::int64_t height);

// The bytes of file from its start, at most limit of them; throws STBIException "outofmem"
// when they do not fit in memory and kCannotRead when reading fails.
inline constexpr const char* kCannotRead = "can't read the file";
std::vector<std::uint8_t> readFileBytes(std::FILE* file, std::uint64_t limit);

// The text of a format this build has no library for.
inline constexpr const char* kFormatNotBuilt = "this build does not decode this format";

}  // namespace duoglance::detail
