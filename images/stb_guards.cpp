#include "images/stb_guards.hpp"

#include <stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "images/error.hpp"

namespace duoglance::detail {

namespace {

void heapRelease(void* pixels) noexcept {
    std::free(pixels);
}

}  // namespace

// stb 2.27, compiled here or Debian's library alike, changes the channel count of a 16-bit PGM
// or PPM with its 8-bit routine, before it takes the samples down to 8 bits: the block it hands
// on holds half the bytes the next step reads and writes, a heap overflow on every such file
// decoded to another channel count than its own. Decoded to its own count, the file takes
// stb's sound path, and the channels are converted afterwards (convertChannels).
bool isWidePnm(std::FILE* file) {
    // A file that starts so is stb's PNM whatever follows: no format tested before it matches.
    char magic[2] = {};
    const bool pnm = std::fread(magic, 1, 2, file) == 2 && magic[0] == 'P' &&
                     (magic[1] == '5' || magic[1] == '6');
    std::rewind(file);
    return pnm && stbi_is_16_bit_from_file(file) != 0;
}

// stb's own channel conversion from 1 (grey) or 3 (RGB) channels, luma weights included, so
// that a wide PNM reads as its 8-bit twin does. Fails as stb does when the result is too big.
DecodedPixels convertChannels(const std::uint8_t* from, int width, int height, int channels,
                              int wanted) {
    const std::int64_t pixels = std::int64_t{width} * height;
    if (pixels * wanted > std::numeric_limits<int>::max()) {
        throw STBIException("outofmem");
    }
    DecodedPixels out(
        static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(pixels * wanted))),
        heapRelease);
    if (!out) {
        throw STBIException("outofmem");
    }
    std::uint8_t* to = out.get();
    for (std::int64_t k = 0; k < pixels; ++k, from += channels, to += wanted) {
        const std::uint8_t grey =
            channels == 1
                ? from[0]
                : static_cast<std::uint8_t>((from[0] * 77 + from[1] * 150 + from[2] * 29) >> 8);
        const bool colour = channels == 3 && wanted >= 3;
        to[0] = colour ? from[0] : grey;
        if (wanted == 2) {
            to[1] = 255;
        } else if (wanted >= 3) {
            to[1] = colour ? from[1] : grey;
            to[2] = colour ? from[2] : grey;
        }
        if (wanted == 4) {
            to[3] = 255;
        }
    }
    return out;
}

namespace {

// Reads a file from its start in blocks; past the end every byte reads as 0, as in stb.
class ByteReader {
public:
    explicit ByteReader(std::FILE* file) : file_(file) {
        // The file is a regular one, so the seek succeeds; should it fail, the file reads empty.
        const long size = std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1;
        size_ = size > 0 ? size : 0;
        std::rewind(file);
    }

    bool atEnd() { return next_ == end_ && !refill(); }
    // stb's own test for the end, which reads a file in blocks of 128 bytes and knows the end
    // only once a read came back short: for a file of whole blocks, one byte (a 0) after the
    // end has to be read first.
    bool stbAtEnd() { return atEnd() && (size_ % 128 != 0 || readPast_); }
    int get() {
        if (atEnd()) {
            readPast_ = true;
            return 0;
        }
        return buffer_[next_++];
    }
    int get16() {
        const int high = get();
        return high << 8 | get();
    }
    std::uint32_t get32() {
        const auto high = static_cast<std::uint32_t>(get16());
        return high << 16 | static_cast<std::uint32_t>(get16());
    }
    void skip(std::int64_t count) {
        while (count > 0 && !atEnd()) {
            const std::int64_t step =
                std::min<std::int64_t>(count, static_cast<std::int64_t>(end_ - next_));
            next_ += static_cast<std::size_t>(step);
            count -= step;
        }
    }
    // Moves to the next 0xFF byte and past it; false at the end.
    bool skipToFF() {
        while (!atEnd()) {
            const auto* found =
                static_cast<const std::uint8_t*>(std::memchr(buffer_ + next_, 0xFF, end_ - next_));
            if (found != nullptr) {
                next_ = static_cast<std::size_t>(found - buffer_) + 1;
                return true;
            }
            next_ = end_;
        }
        return false;
    }

private:
    bool refill() {
        next_ = 0;
        end_ = std::fread(buffer_, 1, sizeof buffer_, file_);
        return end_ > 0;
    }

    std::FILE* file_;
    long size_ = 0;
    bool readPast_ = false;
    std::uint8_t buffer_[1 << 14] = {};
    std::size_t next_ = 0;
    std::size_t end_ = 0;
};

// stb 2.27 reads the numbers of a PGM or PPM header into an int without a bound: more digits
// than an int holds are a signed overflow, undefined behaviour, and a size nobody wrote. Later
// stb versions refuse such a number as "integer parse overflow"; the program refuses it before
// stb reads the file. The walk reads the header's three numbers as stb does, its whitespace and
// comments included.
bool overflowsPnmHeader(std::FILE* file) {
    ByteReader in(file);
    const int p = in.get();
    const int t = in.get();
    if (p != 'P' || (t != '5' && t != '6')) {
        return false;
    }
    const auto space = [](int c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    int c = in.get();
    for (int number = 0; number < 3; ++number) {
        for (;;) {
            while (!in.stbAtEnd() && space(c)) {
                c = in.get();
            }
            if (in.stbAtEnd() || c != '#') {
                break;
            }
            while (!in.stbAtEnd() && c != '\n' && c != '\r') {
                c = in.get();
            }
        }
        std::int64_t value = 0;
        while (!in.stbAtEnd() && c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            if (value > std::numeric_limits<int>::max()) {
                return true;
            }
            c = in.get();
        }
    }
    return false;
}

// The Huffman tables of one DHT segment, read as stb reads them: true when one has more codes
// than the 256 a table can hold.
bool holdsOversizedTable(ByteReader& in) {
    int left = in.get16() - 2;
    while (left > 0 && !in.atEnd()) {
        const int kind = in.get();
        if (kind >> 4 > 1 || (kind & 15) > 3) {
            return false;  // stb refuses the segment before building anything
        }
        int codes = 0;
        for (int k = 0; k < 16; ++k) {
            codes += in.get();
        }
        if (codes > 256) {
            return true;
        }
        in.skip(codes);
        left -= 17 + codes;
    }
    return false;
}

// stb 2.27 builds a JPEG Huffman table from the code counts of a DHT segment before it checks
// them: counts adding up to more than 256 write past the table, over the decoder's other
// tables and pointers, and the code values read next write further still. Later stb versions
// refuse such a segment as "bad DHT header"; so does the program, before stb reads the file.
// The walk reaches every DHT segment stb could process: marker segments by their lengths,
// entropy-coded data to the next marker that is not a stuffed byte or a restart. stb stops at
// the first damage it meets, so only a file that holds such a table is ever refused, and it
// never decodes correctly: before the first scan stb corrupts memory on it, after it stb may
// stop early at other damage, a file broken either way.
bool holdsOversizedHuffmanTable(std::FILE* file) {
    ByteReader in(file);
    // stb's test for a JPEG: 0xFF, any number of fill bytes, the start-of-image marker
    bool jpeg = in.get() == 0xFF;
    int marker = 0xFF;
    while (jpeg && marker == 0xFF && !in.atEnd()) {
        marker = in.get();
    }
    jpeg = jpeg && marker == 0xD8;
    while (jpeg && in.skipToFF()) {
        do {
            marker = in.get();
        } while (marker == 0xFF && !in.atEnd());
        // a stuffed byte or a restart in entropy-coded data, or a marker without a length
        const bool bare = marker == 0x00 || marker == 0x01 || (marker & 0xF8) == 0xD0;
        if (marker == 0xD9) {
            break;
        }
        if (marker == 0xC4) {
            if (holdsOversizedTable(in)) {
                return true;
            }
        } else if (!bare) {
            in.skip(in.get16() - 2L);
        }
    }
    return false;
}

// One line of a Radiance header as stb reads it: up to the newline, of which it keeps 1023
// characters at most. stb compares lines as C strings, so they are returned as such.
std::string hdrLine(ByteReader& in) {
    std::string line;
    int c = in.get();
    while (!in.stbAtEnd() && c != '\n') {
        line += static_cast<char>(c);
        if (line.size() == 1023) {
            while (!in.stbAtEnd() && in.get() != '\n') {
            }
            break;
        }
        c = in.get();
    }
    return line.substr(0, std::strlen(line.c_str()));
}

struct HdrRows {
    int width = 0;
    int count = 0;
};

// The rows of a Radiance file that stb reads run-length encoded; none when it would read them
// otherwise (flat, or not at all). Leaves in at the first row.
HdrRows hdrRunLengthRows(ByteReader& in, int desiredChannels) {
    const std::string magic = hdrLine(in);
    if (magic != "#?RADIANCE" && magic != "#?RGBE") {
        return {};
    }
    bool known = false;
    for (std::string line = hdrLine(in); !line.empty(); line = hdrLine(in)) {
        known = known || line == "FORMAT=32-bit_rle_rgbe";
    }
    const std::string size = known ? hdrLine(in) : std::string();
    if (!size.starts_with("-Y ")) {
        return {};
    }
    char* rest = nullptr;
    const auto height = static_cast<int>(std::strtol(size.c_str() + 3, &rest, 10));
    while (*rest == ' ') {
        ++rest;
    }
    if (std::strncmp(rest, "+X ", 3) != 0) {
        return {};
    }
    const auto width = static_cast<int>(std::strtol(rest + 3, nullptr, 10));
    const int channels = desiredChannels > 0 ? desiredChannels : 3;
    const bool decoded =
        height >= 0 && height <= (1 << 24) && width >= 0 &&
        std::int64_t{width} * height * channels * 4 <= std::numeric_limits<int>::max();
    if (!decoded || width < 8 || width >= 32768) {
        return {};
    }
    return {width, height};
}

// stb 2.27 reads the run-length rows of a Radiance file without watching for the end of the
// file, where every byte reads as 0: in a file that ends inside a row it reads runs of no
// pixels without end, and the decoder never returns. Later stb versions refuse a run of no
// pixels as "corrupt"; the program refuses, before stb reads the file, one that would end so.
// The walk follows stb's reading of the header and the rows, without decoding a pixel.
bool endsInsideHdrRow(std::FILE* file, int desiredChannels) {
    ByteReader in(file);
    const HdrRows rows = hdrRunLengthRows(in, desiredChannels);
    const int width = rows.width;
    // A row that does not start like a run-length row makes stb read the rest flat, a fixed
    // number of bytes; a run longer than its row makes it fail. Either way it returns.
    for (int row = 0; row < rows.count; ++row) {
        const int c1 = in.get();
        const int c2 = in.get();
        const int high = in.get();
        if (c1 != 2 || c2 != 2 || (high & 0x80) != 0 || (high << 8 | in.get()) != width) {
            return false;
        }
        for (int channel = 0; channel < 4; ++channel) {
            for (int x = 0; x < width;) {
                if (in.atEnd()) {
                    return true;
                }
                const int count = in.get();
                const int pixels = count > 128 ? count - 128 : count;
                if (pixels > width - x) {
                    return false;
                }
                in.skip(count > 128 ? 1 : count);
                x += pixels;
            }
        }
    }
    return false;
}

constexpr std::uint32_t pngChunk(const char (&name)[5]) {
    return static_cast<std::uint32_t>(name[0]) << 24 | static_cast<std::uint32_t>(name[1]) << 16 |
           static_cast<std::uint32_t>(name[2]) << 8 | static_cast<std::uint32_t>(name[3]);
}

// stb 2.27 makes its buffer for a PNG's compressed data at the first IDAT chunk that holds a
// byte, and copies every IDAT chunk into it: an empty one before that is copied to a null
// pointer, undefined behaviour. When no IDAT byte ever follows, stb has nothing to decode and
// fails after the copy ("no IDAT" where IEND comes); the program refuses such a file before stb
// reads it, with that text. An empty chunk before one with bytes is let through: the file
// decodes, and the copy of nothing moves no byte (fuzz/CMakeLists.txt). The walk follows stb's
// chunks as far as it must: wherever stb would fail or read past the end before an empty IDAT,
// nothing undefined happened and the file is left to stb's own text.
bool holdsOnlyEmptyIdat(std::FILE* file) {
    ByteReader in(file);
    for (const int byte : {137, 80, 78, 71, 13, 10, 26, 10}) {
        if (in.get() != byte) {
            return false;
        }
    }
    bool first = true;
    bool palette = false;  // the IHDR's colour type 3, which needs a PLTE before an IDAT
    bool paletteSeen = false;
    bool emptyIdat = false;
    while (!in.atEnd()) {
        const std::uint32_t length = in.get32();
        const std::uint32_t type = in.get32();
        if (first && type != pngChunk("IHDR")) {
            return false;  // stb: "first not IHDR"
        }
        first = false;
        if (type == pngChunk("IHDR")) {
            if (length != 13) {
                return emptyIdat;  // stb: "bad IHDR len"
            }
            in.skip(9);
            palette = in.get() == 3;
            in.skip(3 + 4);
        } else if (type == pngChunk("PLTE")) {
            paletteSeen = true;
            in.skip(std::int64_t{length} + 4);
        } else if (type == pngChunk("IDAT")) {
            if (palette && !paletteSeen) {
                return emptyIdat;  // stb: "no PLTE", before it copies anything
            }
            if (length > 0) {
                return false;  // the buffer is made here: every later copy has one
            }
            emptyIdat = true;
            in.skip(4);
        } else if (type == pngChunk("IEND")) {
            return emptyIdat;
        } else {
            in.skip(std::int64_t{length} + 4);
        }
    }
    return emptyIdat;
}

// Inputs that stb 2.27 cannot decode safely, refused with the text stb or a later version gives
// them. Each check reads the file from its start, and leaves it there for stb.
}  // namespace

void refuseWhatStbCannotDecode(std::FILE* file, int desiredChannels) {
    const struct {
        bool (*holds)(std::FILE*, int);
        const char* reason;
    } checks[] = {
        {[](std::FILE* f, int) { return holdsOversizedHuffmanTable(f); }, "bad DHT header"},
        {[](std::FILE* f, int) { return overflowsPnmHeader(f); }, "integer parse overflow"},
        {endsInsideHdrRow, "corrupt"},
        {[](std::FILE* f, int) { return holdsOnlyEmptyIdat(f); }, "no IDAT"},
    };
    for (const auto& check : checks) {
        const bool refused = check.holds(file, desiredChannels);
        std::rewind(file);
        if (refused) {
            throw STBIException(check.reason);
        }
    }
}

}  // namespace duoglance::detail
