// Image files: decoding any format stb knows, and WebP, TIFF and AVIF through their libraries
// (library_decoders.hpp), into an Image, and writing an Image as JPEG or PNG.
//
// The content of a file, not its name, decides how it is decoded. Only regular files are opened:
// a named pipe, a device or a directory fails like a missing file ("can't fopen"), so a drop can
// never block on a file that has no end. Decoding failures are STBIException with the decoder's
// own text, unchanged, or kNamelessDecodeFailure where it gives none. The few files that stb
// 2.27 cannot decode safely (it would write past its tables, never return, or copy to a null
// pointer) are refused before stb reads them, with the text later stb versions give for them:
// "bad DHT header", "integer parse overflow", "corrupt", or its own, "no IDAT".
//
// Writing never leaves a half-written file under the target's name: the encoded bytes go to a
// new file beside the target, which replaces the target only once every byte has been written
// and the file closed. Every failure on the way is IOError "Failed to write the image to " + the
// path exactly as given, and the target is then as it was before. A write never replaces one of
// the files the image was made from. The new file is removed when SIGINT, SIGTERM or SIGHUP end
// the process (see removeScratchFilesOnSignals); after SIGKILL the next write of the same target
// removes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "images/image.hpp"
#include "images/image_facts.hpp"

namespace duoglance {

// The text of a decoder failure that stb leaves without one (some failures, and an unknown PNG
// chunk whose type is NUL bytes), so that "failed to load x - " never ends at the dash.
inline constexpr const char* kNamelessDecodeFailure = "corrupt image";

// What the decoder delivered for one file.
struct DecodedBytes {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t channelsInFile = 0;  // as stored in the file, whatever was asked for
    // width * height * channels bytes, row by row; channels is the desired count, or the
    // file's own count when the desired count is 0 or less.
    std::vector<std::uint8_t> bytes;
};

// What a file's header declares, read without decoding the pixels.
struct ImageHeader {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t channelsInFile = 0;
    bool wide = false;  // 16 bits per channel
    ImageFacts facts;   // what the decoder leaves aside: depth, orientation, colour profile
};

// The header of the file at path as the decoder would read it, without decoding it: what a
// decode will need, known before it starts (for WebP, TIFF and AVIF the facts are their
// libraries': bits per channel as stored, whether a colour profile is embedded). Empty when the
// file cannot be opened or is nothing the decoder knows, or is one that decoding refuses at once
// (decoding it then says why). The one place headers are read, whichever way a file is then
// decoded.
std::optional<ImageHeader> readImageHeader(const std::string& path);

// The header of the file at path when its decode by loadImage is known to succeed, told without
// making its pixels, after the checks loadImage makes: a PNG of the fast path inflated through a
// small window (png_fast.hpp), a JPEG that stb decodes read by stb's own decoder up to its
// pixels (stb_scan.h). None when the file would not decode, and when
// telling would take its whole decode (every other format, and a build over the shared libstb):
// loadImage then decodes it or says why.
std::optional<ImageHeader> decodableHeader(const std::string& path);

// Decodes the file at path (a byte path, handed to the file system as it is) to
// desiredChannels channels of 8 bits.
// Throws STBIException (cannot open, unknown type, corrupt, too large, out of memory),
// OverflowError when the byte count does not fit 32 bits, IndexError when no bytes come out.
DecodedBytes load(const std::string& path, int desiredChannels);

// Decodes the file at path into an Image; every format loads as red, green, blue, alpha, and
// files without alpha load fully opaque. Throws what load throws.
Image loadImage(const std::string& path);

// Writes the image's colour channels as a baseline JPEG of the given quality (1 to 100); the
// alpha bytes never reach the file. An existing file at path is replaced, once the whole new
// file is written beside it, keeping its mode; a link at path is followed and stays a link. A
// file this user may not write, or anything but a regular file, stays as it is (IOError).
// Throws IndexError for an image without pixels (before touching any file) and IOError when the
// file cannot be written, including images wider or higher than JPEG's 65535 pixels. inputs are
// the files the image was made from: a path that would replace one of them is refused as
// refuseReplacingInput says, before any file is made.
void saveJPG(const Image& image, const std::string& path, int quality,
             const std::vector<std::string>& inputs = {});

// The same bytes as saveJPG of a width x height image of black pixels (every byte 0), with no
// image to read: the difference of two equal images.
void saveBlackJPG(std::int32_t width, std::int32_t height, const std::string& path, int quality,
                  const std::vector<std::string>& inputs = {});

// The bytes saveJPG writes for the absolute difference of first and second, byte by byte (at
// first's size; second may hold more pixels, as diffImage allows), encoded from the two without
// that picture being made; saveEncodedJPG writes them. Throws as diffImage and then saveJPG do,
// before encoding: IndexError for images without pixels, IOError for an empty path or a side
// past 65535 pixels. Touches no file.
std::vector<std::uint8_t> encodeDifferenceJPG(const Image& first, const Image& second,
                                              const std::string& path, int quality);

// Whether encodeDifferenceJPG of the two spreads its work over threads: a large picture whose
// blocks mostly vary (most of a mostly black one is only read), where threads are allowed.
// first and second as for encodeDifferenceJPG; false for images without pixels.
bool differenceJPGWantsThreads(const Image& first, const Image& second);

// Writes bytes that encodeDifferenceJPG made for path, as saveJPG writes its own.
void saveEncodedJPG(const std::vector<std::uint8_t>& bytes, const std::string& path,
                    const std::vector<std::string>& inputs = {});

// Writes the image's colour channels losslessly as PNG; otherwise as saveJPG.
void savePNG(const Image& image, const std::string& path,
             const std::vector<std::string>& inputs = {});
// The same with the alpha channel: all four channels, lossless.
void savePNGWithAlpha(const Image& image, const std::string& path,
                      const std::vector<std::string>& inputs = {});

// Throws IOError "The difference file would replace an input file: " + path when writing to
// path would replace one of inputs: the same file by another name, through a symbolic link, or
// a hard link of it. The writers check it themselves where they write; callers check it first
// to refuse before any work.
void refuseReplacingInput(const std::string& path, const std::vector<std::string>& inputs);

// The largest width and height a JPEG file can record.
inline constexpr std::int32_t kMaxJpegSide = 65535;

}  // namespace duoglance
