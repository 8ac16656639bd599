#include "images/png_fast.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "images/inflate.hpp"
#include "images/png_unfilter.hpp"
#include "images/stb_memory.h"

namespace duoglance::detail {

namespace {

constexpr std::uint32_t chunkType(const char (&name)[5]) {
    return static_cast<std::uint32_t>(name[0]) << 24 | static_cast<std::uint32_t>(name[1]) << 16 |
           static_cast<std::uint32_t>(name[2]) << 8 | static_cast<std::uint32_t>(name[3]);
}

constexpr std::uint32_t kHeaderChunk = chunkType("IHDR");
constexpr std::uint32_t kPaletteChunk = chunkType("PLTE");
constexpr std::uint32_t kTransparencyChunk = chunkType("tRNS");
constexpr std::uint32_t kDataChunk = chunkType("IDAT");
constexpr std::uint32_t kEndChunk = chunkType("IEND");
constexpr std::uint32_t kAppleChunk = chunkType("CgBI");  // Apple's variant, which stb converts
constexpr std::uint32_t kAncillaryBit = 1u << 29;         // lower case first letter

constexpr std::uint32_t kMaxSide = 1u << 24;  // stb's STBI_MAX_DIMENSIONS
// stb adds the IDAT lengths as 32-bit numbers; far below where that goes wrong.
constexpr std::uint64_t kMaxCompressed = std::uint64_t{1} << 30;

std::uint32_t bigEndian32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

void releaseBlock(void* block) noexcept {
    duoglanceStbFree(block);
}

// A block of the allocator stb decodes into: the fuzz targets see every access to it.
using Block = DecodedPixels;

Block allocate(std::uint64_t bytes, void* (*allocator)(std::size_t) = duoglanceStbMalloc) {
    if (bytes > std::numeric_limits<std::size_t>::max()) {
        return Block(nullptr, releaseBlock);
    }
    return Block(static_cast<std::uint8_t*>(allocator(static_cast<std::size_t>(bytes))),
                 releaseBlock);
}

// Reads a file front to back, never past its end.
class Reader {
public:
    explicit Reader(std::FILE* file) : file_(file) {
        const long size = std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1;
        size_ = size > 0 ? static_cast<std::uint64_t>(size) : 0;
        std::rewind(file);
    }
    std::uint64_t left() const { return size_ - at_; }
    bool read(void* into, std::uint64_t count) {
        if (count > left() || std::fread(into, 1, count, file_) != count) {
            return false;
        }
        at_ += count;
        return true;
    }
    bool skip(std::uint64_t count) {
        if (count > left()) {
            return false;
        }
        // In steps that fit a long wherever it has 32 bits.
        for (std::uint64_t rest = count; rest > 0;) {
            const std::uint64_t step = std::min<std::uint64_t>(rest, std::uint64_t{1} << 30);
            if (std::fseek(file_, static_cast<long>(step), SEEK_CUR) != 0) {
                return false;
            }
            rest -= step;
        }
        at_ += count;
        return true;
    }

private:
    std::FILE* file_;
    std::uint64_t size_ = 0;
    std::uint64_t at_ = 0;
};

struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int channels = 0;
};

// IHDR as stb reads it, for the layouts taken here only.
std::optional<Header> headerOf(const std::uint8_t (&data)[13]) {
    Header header{bigEndian32(data), bigEndian32(data + 4), 0};
    const int depth = data[8];
    const int colour = data[9];
    if (header.width == 0 || header.height == 0 || header.width > kMaxSide ||
        header.height > kMaxSide || depth != 8 || (colour != 2 && colour != 6) || data[10] != 0 ||
        data[11] != 0 || data[12] != 0) {
        return std::nullopt;
    }
    header.channels = colour == 2 ? 3 : 4;
    // stb's bound: "too large" beyond a gigabyte of samples.
    if ((1u << 30) / header.width / static_cast<std::uint32_t>(header.channels) < header.height) {
        return std::nullopt;
    }
    return header;
}

struct Chunks {
    Header header;
    Block data{nullptr, releaseBlock};  // every IDAT's bytes, in file order
    std::size_t dataSize = 0;
};

// The walk of stb's PNG reader up to IEND, giving up wherever stb would fail, would do something
// else than decode these layouts, or would read past the end of the file (where it reads zeros).
std::optional<Chunks> readChunks(Reader& in) {
    constexpr std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    std::uint8_t signature[8];
    if (!in.read(signature, 8) || std::memcmp(signature, kSignature, 8) != 0) {
        return std::nullopt;
    }
    Chunks chunks;
    bool headed = false;
    for (;;) {
        std::uint8_t start[8];
        if (!in.read(start, 8)) {
            return std::nullopt;
        }
        const std::uint32_t length = bigEndian32(start);
        const std::uint32_t type = bigEndian32(start + 4);
        if (type == kEndChunk) {
            // stb decodes here, whatever the length says and whatever follows.
            if (!headed) {
                return std::nullopt;
            }
            return chunks;
        }
        // A length of 2^31 or more is negative to stb, which then skips nothing.
        if (length > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()) ||
            std::uint64_t{length} + 4 > in.left()) {
            return std::nullopt;
        }
        bool read = false;
        if (type == kHeaderChunk) {
            std::uint8_t data[13];
            if (headed || length != 13 || !in.read(data, 13)) {
                return std::nullopt;
            }
            const std::optional<Header> header = headerOf(data);
            if (!header) {
                return std::nullopt;
            }
            chunks.header = *header;
            headed = read = true;
        } else if (!headed || type == kTransparencyChunk || type == kAppleChunk ||
                   (type != kPaletteChunk && type != kDataChunk && (type & kAncillaryBit) == 0)) {
            // Before the header, a transparency stb applies, Apple's variant, or a critical
            // chunk stb does not know.
            return std::nullopt;
        } else if (type == kPaletteChunk) {
            // Read and checked by stb, and unused by these layouts.
            if (length > 256 * 3 || length % 3 != 0) {
                return std::nullopt;
            }
        } else if (type == kDataChunk) {
            if (chunks.dataSize + length > kMaxCompressed) {
                return std::nullopt;
            }
            if (!chunks.data) {
                // All IDAT bytes to come lie in the rest of the file; pages that no byte reaches
                // are never touched, and those read are given back while inflating.
                chunks.data = allocate(in.left(), duoglanceStbMallocPages);
                if (!chunks.data) {
                    return std::nullopt;
                }
            }
            if (!in.read(chunks.data.get() + chunks.dataSize, length)) {
                return std::nullopt;
            }
            chunks.dataSize += length;
            read = true;
        }
        // The CRC, which stb never checks.
        if (!in.skip(read ? 4 : std::uint64_t{length} + 4)) {
            return std::nullopt;
        }
    }
}

}  // namespace

std::optional<PngPixels> decodeCommonPng(std::FILE* file) {
    struct Rewind {
        std::FILE* file;
        ~Rewind() { std::rewind(file); }
    } const rewind{file};
    Reader in(file);
    std::optional<Chunks> chunks = readChunks(in);
    if (!chunks || chunks->dataSize == 0) {
        return std::nullopt;  // and without IDAT bytes stb says "no IDAT"
    }
    const std::size_t width = chunks->header.width;
    const std::size_t height = chunks->header.height;
    const auto channels = static_cast<std::size_t>(chunks->header.channels);
    const std::size_t imageBytes = width * height * 4;
    const std::size_t rawBytes = (width * channels + 1) * height;
    // The inflated rows end 16 bytes before the block does (room for the unfiltering's reads)
    // and start late enough that each begins at or after the end of its own output row: RGBA
    // rows are a byte longer than the pixels they become. Two output rows more keep RGBA rows
    // far enough ahead of the output for Paeth rows to be unfiltered four at once, each row's
    // output written a little behind the input of the rows above (RGB rows, shorter than their
    // output, are that far ahead but near the end).
    const std::size_t spare = 4 * width + (channels == 4 ? height + 8 * width : 0) + 16;
    // Every byte read is written first: the rows by inflating (all of them, or the decode fails),
    // the pixels by unfiltering, the row above the first is a block of its own. So the block
    // need not be cleared, which would cost a pass over the whole picture.
    Block image = allocate(imageBytes + spare, duoglanceStbMallocUncleared);
    if (!image) {
        return std::nullopt;
    }
    std::uint8_t* raw = image.get() + imageBytes + spare - 16 - rawBytes;
    // The compressed bytes already read go back to the system while the rest is inflated, so
    // that inflating holds little more than the rows.
    const ReadInput read{
        [](void* block, const std::uint8_t* before) {
            duoglanceStbDiscardStart(
                block, static_cast<std::size_t>(before - static_cast<const std::uint8_t*>(block)));
        },
        chunks->data.get()};
    if (!inflateAsStb(chunks->data.get(), chunks->dataSize, raw, rawBytes, read)) {
        return std::nullopt;
    }
    chunks->data.reset();  // before the rows are unfiltered, as stb frees it before its own pass
    if (!unfilterToRgba(raw, image.get(), static_cast<int>(width), static_cast<int>(height),
                        static_cast<int>(channels))) {
        return std::nullopt;
    }
    return PngPixels{std::move(image), static_cast<int>(width), static_cast<int>(height),
                     static_cast<int>(channels)};
}

bool commonPngDecodes(std::FILE* file) {
    struct Rewind {
        std::FILE* file;
        ~Rewind() { std::rewind(file); }
    } const rewind{file};
    Reader in(file);
    std::optional<Chunks> chunks = readChunks(in);
    if (!chunks || chunks->dataSize == 0) {
        return false;
    }
    const std::size_t width = chunks->header.width;
    const std::size_t height = chunks->header.height;
    const auto channels = static_cast<std::size_t>(chunks->header.channels);
    // Each row's first byte is its filter type, of which unfiltering knows 0 to 4.
    struct FilterTypes {
        std::size_t stride;
        std::size_t at = 0;  // of the next piece, in the rows' bytes
        bool known = true;
    } types{width * channels + 1};
    const PassOutput pass{[](void* context, const std::uint8_t* piece, std::size_t size) {
                              auto& rows = *static_cast<FilterTypes*>(context);
                              std::size_t first =
                                  (rows.stride - rows.at % rows.stride) % rows.stride;
                              for (std::size_t k = first; k < size; k += rows.stride) {
                                  rows.known = rows.known && piece[k] <= 4;
                              }
                              rows.at += size;
                          },
                          &types};
    const ReadInput read{
        [](void* block, const std::uint8_t* before) {
            duoglanceStbDiscardStart(
                block, static_cast<std::size_t>(before - static_cast<const std::uint8_t*>(block)));
        },
        chunks->data.get()};
    return inflateThroughAsStb(chunks->data.get(), chunks->dataSize, types.stride * height, pass,
                               read) &&
           types.known;
}

}  // namespace duoglance::detail
