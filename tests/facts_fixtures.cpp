/*
 * Builds PNG and JPEG test data in memory as byte vectors, writing lengths, checksums and byte
 * order by hand. The PNG side wraps raw samples in a stored zlib stream and frames each piece as a
 * chunk; the EXIF and ICC bodies are bare payloads until an insert function puts them into an
 * existing image. Both insert functions work at a fixed offset from the start and do not parse the
 * image, so the caller must pass bytes that really begin with a PNG signature and IHDR, or with a
 * JPEG start marker.
 */
#include "tests/facts_fixtures.hpp"

#include <algorithm>
#include <fstream>

#include "images/native_path.hpp"

namespace duoglance::test {

namespace {

// Most significant byte first: 0x0112 in 2 bytes gives 01 12, where putLittle gives 12 01. Bits
// above the requested width are dropped without notice.
void putBig(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int k = bytes - 1; k >= 0; --k) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
    }
}

void putLittle(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int k = 0; k < bytes; ++k) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
    }
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFU;
    for (std::size_t k = 0; k < size; ++k) {
        crc ^= data[k];
        for (int bit = 0; bit < 8; ++bit) {
            // The mask is all ones when the low bit is set and zero otherwise, so the polynomial
            // is applied without a branch.
            crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
        }
    }
    return ~crc;
}

std::vector<std::uint8_t> pngChunk(const std::string& type, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> chunk;
    // 12 is the framing around the data: length, type and CRC, 4 bytes each. The type must
    // therefore be exactly four characters.
    chunk.reserve(12 + data.size());
    putBig(chunk, static_cast<std::uint32_t>(data.size()), 4);
    chunk.insert(chunk.end(), type.begin(), type.end());
    chunk.insert(chunk.end(), data.begin(), data.end());
    // The CRC covers type and data but not the length, hence the skip of 4 bytes.
    putBig(chunk, crc32(chunk.data() + 4, chunk.size() - 4), 4);
    return chunk;
}

// zlib's stream of stored deflate blocks: a header, blocks of at most 65535 bytes, Adler-32.
std::vector<std::uint8_t> storedZlib(const std::vector<std::uint8_t>& raw) {
    std::vector<std::uint8_t> out{0x78, 0x01};
    std::size_t at = 0;
    // The body runs once even for empty input, since the stream needs a final block. 70000 bytes
    // become a block of 65535 with flag 0, then one of 4465 with flag 1.
    do {
        const std::size_t length = std::min<std::size_t>(65535, raw.size() - at);
        out.push_back(at + length == raw.size() ? 1 : 0);
        putLittle(out, static_cast<std::uint32_t>(length), 2);
        // A stored block repeats its length as a ones' complement: 4465 is 0x1171, followed by
        // 0xEE8E.
        putLittle(out, static_cast<std::uint32_t>(~length & 0xFFFFU), 2);
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                   raw.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    } while (at < raw.size());
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    // Both sums stay below 65521, so each fits its 16-bit half.
    putBig(out, (b << 16) | a, 4);
    return out;
}

}  // namespace

std::vector<std::uint8_t> png16(std::int32_t width, std::int32_t height,
                                const std::vector<WidePixel>& pixels) {
    std::vector<std::uint8_t> header;
    putBig(header, static_cast<std::uint32_t>(width), 4);
    putBig(header, static_cast<std::uint32_t>(height), 4);
    header.insert(header.end(), {16, 2, 0, 0, 0});  // depth, RGB, deflate, filter, no interlace
    std::vector<std::uint8_t> raw;
    for (std::int32_t y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        for (std::int32_t x = 0; x < width; ++x) {
            // The caller must supply at least width * height pixels; the index is not checked.
            const WidePixel& p = pixels[static_cast<std::size_t>(y) * width + x];
            for (const std::uint16_t sample : {p.red, p.green, p.blue}) {
                putBig(raw, sample, 2);
            }
        }
    }
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const auto& chunk :
         {pngChunk("IHDR", header), pngChunk("IDAT", storedZlib(raw)), pngChunk("IEND", {})}) {
        png.insert(png.end(), chunk.begin(), chunk.end());
    }
    return png;
}

std::vector<std::uint8_t> withPngChunk(std::vector<std::uint8_t> png, const std::string& type,
                                       const std::vector<std::uint8_t>& data) {
    const std::vector<std::uint8_t> chunk = pngChunk(type, data);
    // Signature, chunk framing and IHDR's 13 data bytes make 33. A second insertion lands before
    // the first.
    constexpr std::ptrdiff_t kAfterIhdr = 8 + 12 + 13;
    png.insert(png.begin() + kAfterIhdr, chunk.begin(), chunk.end());
    return png;
}

std::vector<std::uint8_t> iccpData() {
    std::vector<std::uint8_t> data{'s', 'R', 'G', 'B', 0, 0};  // the name, then deflate
    const std::vector<std::uint8_t> profile = storedZlib(std::vector<std::uint8_t>(128, 7));
    data.insert(data.end(), profile.begin(), profile.end());
    return data;
}

std::vector<std::uint8_t> exifWithOrientation(std::optional<std::uint16_t> orientation,
                                              bool bigEndian) {
    const auto put = [bigEndian](std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
        bigEndian ? putBig(out, value, bytes) : putLittle(out, value, bytes);
    };
    std::vector<std::uint8_t> body{'E', 'x', 'i', 'f', 0, 0};
    body.reserve(64);  // GCC 12 sees overflows in the inserts into a vector this small
    if (bigEndian) {
        body.insert(body.end(), {'M', 'M', 0, 42});
    } else {
        body.insert(body.end(), {'I', 'I', 42, 0});
    }
    // Offsets count from the byte-order mark, not from "Exif": mark 2, magic 2 and this field 4
    // make 8.
    put(body, 8, 4);  // IFD0 right after the TIFF header
    put(body, orientation ? 1 : 0, 2);
    if (orientation) {
        put(body, 0x0112, 2);
        put(body, 3, 2);  // SHORT
        put(body, 1, 4);
        put(body, *orientation, 2);
        // Pads the value field to 4 bytes. A SHORT sits at its start in either byte order, so
        // orientation 6 is 00 06 00 00 or 06 00 00 00.
        put(body, 0, 2);
    }
    put(body, 0, 4);  // no next IFD
    return body;
}

std::vector<std::uint8_t> withJpegSegment(std::vector<std::uint8_t> jpeg, std::uint8_t marker,
                                          const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> segment{0xFF, marker};
    // The segment length counts its own two bytes but not the marker: a 32-byte body is written as
    // 34. Bodies above 65533 bytes do not fit the field.
    putBig(segment, static_cast<std::uint32_t>(body.size() + 2), 2);
    segment.insert(segment.end(), body.begin(), body.end());
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

std::vector<std::uint8_t> iccApp2Body() {
    // "ICC_PROFILE", its NUL, chunk 1 of 1, then the profile's bytes.
    std::vector<std::uint8_t> body(11 + 3 + 64, 9);
    const char tag[] = "ICC_PROFILE";
    std::copy(tag, tag + 11, body.begin());
    body[11] = 0;
    body[12] = 1;
    body[13] = 1;
    return body;
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // The temporary stream is closed at the end of the statement, so the bytes are flushed before
    // the function returns. Binary mode keeps newline bytes untranslated.
    std::ofstream(nativePath(path), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

}  // namespace duoglance::test
