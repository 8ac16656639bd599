#include "images/inflate.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace duoglance::detail {

namespace {

// --- Huffman codes ---------------------------------------------------------------------------
//
// A code is decoded through a table indexed by its next tableBits bits (first bit lowest), whose
// entries give the symbol's meaning and its code length. Codes longer than the table, and the
// unassigned codes of an incomplete code, are marked; the long ones are then decoded bit by bit.
//
// Entry: bits 16-31 the literal, length base or distance base; 8-11 the extra bits that follow;
// 0-3 the code length; 12-15 the flags below.
constexpr std::uint32_t kLiteral = 1u << 15;
constexpr std::uint32_t kEndOfBlock = 1u << 14;
constexpr std::uint32_t kUnassigned = 1u << 13;
constexpr std::uint32_t kLongCode = 1u << 12;

constexpr int kLitLenTableBits = 11;
constexpr int kDistanceTableBits = 9;
constexpr int kPrecodeTableBits = 7;  // as long as a code-length code can be

// The bases and extra bits of RFC 1951 (3.2.5), with stb's readings past them: length symbols
// 286 and 287 are a length of 0, distance symbols 30 and 31 a distance of 0.
constexpr std::uint16_t kLengthBase[31] = {3,  4,   5,   6,   7,   8,   9,   10, 11, 13, 15,
                                           17, 19,  23,  27,  31,  35,  43,  51, 59, 67, 83,
                                           99, 115, 131, 163, 195, 227, 258, 0,  0};
constexpr std::uint8_t kLengthExtra[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                           3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 0, 0};
constexpr std::uint16_t kDistanceBase[32] = {
    1,   2,   3,   4,   5,    7,    9,    13,   17,   25,   33,   49,    65,    97,    129, 193,
    257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 0,   0};
constexpr std::uint8_t kDistanceExtra[32] = {0,  0,  0,  0,  1,  1,  2,  2,  3, 3, 4,
                                             4,  5,  5,  6,  6,  7,  7,  8,  8, 9, 9,
                                             10, 10, 11, 11, 12, 12, 13, 13, 0, 0};

std::uint32_t litLenMeaning(int symbol) {
    if (symbol < 256) {
        return static_cast<std::uint32_t>(symbol) << 16 | kLiteral;
    }
    if (symbol == 256) {
        return kEndOfBlock;
    }
    return static_cast<std::uint32_t>(kLengthBase[symbol - 257]) << 16 |
           static_cast<std::uint32_t>(kLengthExtra[symbol - 257]) << 8;
}

std::uint32_t distanceMeaning(int symbol) {
    return static_cast<std::uint32_t>(kDistanceBase[symbol]) << 16 |
           static_cast<std::uint32_t>(kDistanceExtra[symbol]) << 8;
}

std::uint32_t precodeMeaning(int symbol) {
    return static_cast<std::uint32_t>(symbol) << 16;
}

struct HuffmanCode {
    int tableBits = 0;
    std::array<std::uint32_t, std::size_t{1} << kLitLenTableBits> table;
    // For decoding long codes in canonical order: how many codes of each length, and the
    // meanings of the symbols in the order of their codes.
    std::array<std::uint16_t, 16> counts;
    std::array<std::uint32_t, 288> meanings;
};

std::uint32_t reversed(std::uint32_t code, int length) {
    std::uint32_t result = 0;
    for (int k = 0; k < length; ++k, code >>= 1) {
        result = result << 1 | (code & 1);
    }
    return result;
}

// The canonical code of RFC 1951 (3.2.2) for the given code lengths (0: unused). False when the
// lengths are over-subscribed, which stb refuses ("bad sizes", "bad codelengths"); incomplete
// codes are kept, their unassigned codes marked, as stb keeps them.
bool buildCode(HuffmanCode& code, const std::uint8_t* lengths, int symbols, int tableBits,
               std::uint32_t (*meaningOf)(int)) {
    code.tableBits = tableBits;
    code.counts.fill(0);
    for (int s = 0; s < symbols; ++s) {
        ++code.counts[lengths[s]];
    }
    code.counts[0] = 0;
    int left = 1;
    for (int length = 1; length < 16; ++length) {
        left = (left << 1) - code.counts[length];
        if (left < 0) {
            return false;
        }
    }
    std::array<int, 16> offsets{};
    for (int length = 1; length < 15; ++length) {
        offsets[length + 1] = offsets[length] + code.counts[length];
    }
    for (int s = 0; s < symbols; ++s) {
        if (lengths[s] != 0) {
            code.meanings[offsets[lengths[s]]++] = meaningOf(s);
        }
    }
    const std::size_t size = std::size_t{1} << tableBits;
    std::fill_n(code.table.begin(), size, kUnassigned);
    std::uint32_t next = 0;
    int index = 0;
    for (int length = 1; length < 16; ++length, next <<= 1) {
        for (int k = 0; k < code.counts[length]; ++k, ++next) {
            const std::uint32_t meaning = code.meanings[index++];
            if (length <= tableBits) {
                for (std::size_t i = reversed(next, length); i < size;
                     i += std::size_t{1} << length) {
                    code.table[i] = meaning | static_cast<std::uint32_t>(length);
                }
            } else {
                code.table[reversed(next >> (length - tableBits), tableBits)] = kLongCode;
            }
        }
    }
    return true;
}

// A code longer than the table, read one bit at a time from the first: codes of one length are
// consecutive numbers, so the code read so far names a symbol once it falls among them.
std::uint32_t decodeLong(const HuffmanCode& code, std::uint64_t bits) {
    int read = 0;
    int first = 0;
    int index = 0;
    for (int length = 1; length < 16; ++length, bits >>= 1) {
        read |= static_cast<int>(bits & 1);
        const int count = code.counts[length];
        if (read - first < count) {
            return code.meanings[index + read - first] | static_cast<std::uint32_t>(length);
        }
        index += count;
        first = (first + count) << 1;
        read <<= 1;
    }
    return kUnassigned;
}

struct FixedCodes {
    HuffmanCode litLen;
    HuffmanCode distance;

    FixedCodes() {
        std::uint8_t lengths[288];
        std::fill_n(lengths, 144, 8);
        std::fill_n(lengths + 144, 112, 9);
        std::fill_n(lengths + 256, 24, 7);
        std::fill_n(lengths + 280, 8, 8);
        buildCode(litLen, lengths, 288, kLitLenTableBits, litLenMeaning);
        // stb gives all 32 distance symbols five bits, 30 and 31 included.
        std::fill_n(lengths, 32, 5);
        buildCode(distance, lengths, 32, kDistanceTableBits, distanceMeaning);
    }
};

const FixedCodes& fixedCodes() {
    static const FixedCodes codes;
    return codes;
}

// --- The stream ------------------------------------------------------------------------------

class Inflater {
public:
    Inflater(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out, std::size_t outSize,
             ReadInput read)
        : start_(in),
          next_(in),
          end_(in + inSize),
          outStart_(out),
          out_(out),
          outEnd_(out + outSize),
          total_(outSize),
          read_(read),
          nextReport_(reportAfter(in)) {}

    // Output through window[0, windowSize) alone, handed to pass as it is made.
    Inflater(const std::uint8_t* in, std::size_t inSize, std::uint8_t* window,
             std::size_t windowSize, std::size_t outSize, PassOutput pass, ReadInput read)
        : Inflater(in, inSize, window, std::min(windowSize, outSize), read) {
        total_ = outSize;
        windowEnd_ = window + windowSize;
        pass_ = pass;
    }

    bool run() {
        bool last = false;
        do {
            refill();
            last = take(1) != 0;
            const auto type = take(2);
            bool fine = false;
            if (type == 0) {
                fine = stored();
            } else if (type == 1) {
                fine = huffmanBlock(fixedCodes().litLen, fixedCodes().distance);
            } else if (type == 2) {
                fine = dynamicCodes() && huffmanBlock(litLen_, distance_);
            }
            if (!fine || overread_ > 8) {
                return false;
            }
        } while (!last);
        const std::uint64_t used =
            8 * (static_cast<std::uint64_t>(next_ - start_) + overread_) - count_;
        // Through a window, its end is the output's only once every byte was made.
        const bool whole = done_ + static_cast<std::size_t>(out_ - outStart_) == total_ &&
                           used + 16 <= 8 * static_cast<std::uint64_t>(end_ - start_);
        if (whole && pass_.bytes != nullptr) {
            pass_.bytes(pass_.context, outStart_ + passed_,
                        static_cast<std::size_t>(out_ - outStart_) - passed_);
        }
        return whole;
    }

private:
    // At least 56 bits buffered. A whole word is read while one is left, so that bits past the
    // buffered ones are always the stream's own; past the end of the data the bits are zero
    // (counted in overread_). False once so many zeros were read that the stream can only fail.
    bool refill() {
        if (end_ - next_ >= 8) {
            std::uint64_t word;
            std::memcpy(&word, next_, 8);
            bits_ |= word << count_;
            next_ += (63 - count_) >> 3;
            count_ |= 56;
            return true;
        }
        while (count_ < 56) {
            if (next_ < end_) {
                bits_ |= static_cast<std::uint64_t>(*next_++) << count_;
            } else {
                ++overread_;
            }
            count_ += 8;
        }
        return overread_ <= 8;
    }
    void drop(unsigned n) {
        bits_ >>= n;
        count_ -= n;
    }
    std::uint32_t take(unsigned n) {
        const auto value = static_cast<std::uint32_t>(bits_ & ((std::uint64_t{1} << n) - 1));
        drop(n);
        return value;
    }
    std::uint32_t decode(const HuffmanCode& code) {
        std::uint32_t entry = code.table[bits_ & ((std::uint64_t{1} << code.tableBits) - 1)];
        if ((entry & kLongCode) != 0) {
            entry = decodeLong(code, bits_);
        }
        drop(entry & 15);
        return entry;
    }

    bool stored() {
        drop(count_ & 7);
        std::size_t at = static_cast<std::size_t>(next_ - start_) + overread_ - count_ / 8;
        const auto size = static_cast<std::size_t>(end_ - start_);
        if (size < 4 || at > size - 4) {
            return false;
        }
        const unsigned length = start_[at] | start_[at + 1] << 8;
        const unsigned complement = start_[at + 2] | start_[at + 3] << 8;
        at += 4;
        if (!roomy(length)) {
            slide();
        }
        if (complement != (length ^ 0xFFFF) || length > size - at ||
            length > static_cast<std::size_t>(outEnd_ - out_)) {
            return false;
        }
        std::memcpy(out_, start_ + at, length);
        out_ += length;
        next_ = start_ + at + length;
        bits_ = 0;
        count_ = 0;
        return true;
    }

    // stb's reading of a dynamic block's codes, its checks included.
    bool dynamicCodes() {
        refill();
        const int litLenCount = static_cast<int>(take(5)) + 257;
        const int distanceCount = static_cast<int>(take(5)) + 1;
        const int precodeCount = static_cast<int>(take(4)) + 4;
        constexpr std::uint8_t kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                             11, 4,  12, 3, 13, 2, 14, 1, 15};
        std::uint8_t precodeLengths[19] = {};
        for (int k = 0; k < precodeCount; ++k) {
            refill();
            precodeLengths[kOrder[k]] = static_cast<std::uint8_t>(take(3));
        }
        if (!buildCode(precode_, precodeLengths, 19, kPrecodeTableBits, precodeMeaning)) {
            return false;
        }
        std::uint8_t lengths[288 + 32];
        const int total = litLenCount + distanceCount;
        for (int n = 0; n < total;) {
            refill();
            const std::uint32_t entry = decode(precode_);
            if ((entry & kUnassigned) != 0) {
                return false;
            }
            const auto symbol = static_cast<std::uint8_t>(entry >> 16);
            if (symbol < 16) {
                lengths[n++] = symbol;
                continue;
            }
            int repeat = 0;
            std::uint8_t fill = 0;
            if (symbol == 16) {
                if (n == 0) {
                    return false;
                }
                repeat = static_cast<int>(take(2)) + 3;
                fill = lengths[n - 1];
            } else if (symbol == 17) {
                repeat = static_cast<int>(take(3)) + 3;
            } else {
                repeat = static_cast<int>(take(7)) + 11;
            }
            if (total - n < repeat) {
                return false;
            }
            std::memset(lengths + n, fill, static_cast<std::size_t>(repeat));
            n += repeat;
        }
        return buildCode(litLen_, lengths, litLenCount, kLitLenTableBits, litLenMeaning) &&
               buildCode(distance_, lengths + litLenCount, distanceCount, kDistanceTableBits,
                         distanceMeaning);
    }

    enum class Step { more, end, fail };

    // Symbols while at least 16 input bytes and a longest match with 16 bytes to spare remain:
    // one refill per symbol, no bounds checks, up to three literals per refill, copies in whole
    // words that may write past the match. Those bytes are written again before the stream can
    // succeed, since it must fill the output; only a distance of 0 relies on fresh bytes, and
    // it writes its zeros itself. The state lives in locals here: the byte stores could alias
    // the members, which the compiler would then keep in memory.
    Step fastSymbols(const HuffmanCode& litLen, const HuffmanCode& distance) {
        const std::uint64_t litLenMask = (std::uint64_t{1} << litLen.tableBits) - 1;
        const std::uint64_t distanceMask = (std::uint64_t{1} << distance.tableBits) - 1;
        const std::uint8_t* next = next_;
        std::uint64_t bits = bits_;
        unsigned count = count_;
        std::uint8_t* out = out_;
        const std::uint8_t* const inLast = std::min(end_ - 16, nextReport_);
        std::uint8_t* const outLast = outEnd_ - (258 + 16 + 3);
        const std::size_t done = done_;
        const auto drop = [&](unsigned n) {
            bits >>= n;
            count -= n;
        };
        const auto take = [&](unsigned n) {
            const auto value = static_cast<std::uint32_t>(bits & ((std::uint64_t{1} << n) - 1));
            drop(n);
            return value;
        };
        Step step = Step::more;
        while (next <= inLast && out <= outLast) {
            std::uint64_t word;
            std::memcpy(&word, next, 8);
            bits |= word << count;
            next += (63 - count) >> 3;
            count |= 56;
            std::uint32_t entry = litLen.table[bits & litLenMask];
            if ((entry & kLiteral) != 0) {
                // Three codes from the table take at most 33 of the 56 bits.
                for (int k = 0; k < 3 && (entry & kLiteral) != 0; ++k) {
                    drop(entry & 15);
                    *out++ = static_cast<std::uint8_t>(entry >> 16);
                    entry = litLen.table[bits & litLenMask];
                }
                continue;
            }
            if ((entry & kLongCode) != 0) {
                entry = decodeLong(litLen, bits);
            }
            drop(entry & 15);
            if ((entry & (kLiteral | kEndOfBlock | kUnassigned)) != 0) {
                if ((entry & kLiteral) != 0) {
                    *out++ = static_cast<std::uint8_t>(entry >> 16);
                    continue;
                }
                step = (entry & kEndOfBlock) != 0 ? Step::end : Step::fail;
                break;
            }
            const std::uint32_t length = (entry >> 16) + take((entry >> 8) & 15);
            std::uint32_t where = distance.table[bits & distanceMask];
            if ((where & kLongCode) != 0) {
                where = decodeLong(distance, bits);
            }
            drop(where & 15);
            const std::uint32_t back = (where >> 16) + take((where >> 8) & 15);
            if ((where & kUnassigned) != 0 ||
                back > static_cast<std::size_t>(out - outStart_) + done) {
                step = Step::fail;
                break;
            }
            out = copyInWords(out, length, back);
        }
        next_ = next;
        bits_ = bits;
        count_ = count;
        out_ = out;
        return step;
    }

    bool huffmanBlock(const HuffmanCode& litLen, const HuffmanCode& distance) {
        for (;;) {
            const Step step = fastSymbols(litLen, distance);
            if (step != Step::more) {
                return step == Step::end;
            }
            if (next_ > nextReport_ && end_ - next_ >= 16) {
                reportRead();
                continue;
            }
            if (!roomy(kLongestSymbolRoom)) {
                slide();
                continue;
            }
            // Near an end of the input or the output: one symbol, every bound checked.
            // 56 bits cover the longest symbol: 15 + 5 length bits, 15 + 13 distance bits.
            if (!refill()) {
                return false;
            }
            const std::uint32_t entry = decode(litLen);
            if ((entry & (kLiteral | kEndOfBlock | kUnassigned)) != 0) {
                if ((entry & kLiteral) != 0 && out_ != outEnd_) {
                    *out_++ = static_cast<std::uint8_t>(entry >> 16);
                    continue;
                }
                return (entry & kEndOfBlock) != 0;
            }
            const std::uint32_t length = (entry >> 16) + take((entry >> 8) & 15);
            const std::uint32_t where = decode(distance);
            if ((where & kUnassigned) != 0) {
                return false;
            }
            const std::uint32_t back = (where >> 16) + take((where >> 8) & 15);
            if (back > static_cast<std::size_t>(out_ - outStart_) + done_ ||
                length > static_cast<std::size_t>(outEnd_ - out_)) {
                return false;
            }
            copyExactly(length, back);
        }
    }

    // A match at to where at least 16 bytes past it may be written; returns its end.
    static std::uint8_t* copyInWords(std::uint8_t* to, std::uint32_t length, std::uint32_t back) {
        std::uint8_t* const end = to + length;
        const std::uint8_t* from = to - back;
        if (back >= 16) {
            // Each piece reads bytes written at least 16 bytes before it.
            do {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
                to += 16;
                from += 16;
            } while (to < end);
        } else if (back >= 8) {
            do {
                std::memcpy(to, from, 8);
                to += 8;
                from += 8;
            } while (to < end);
        } else if (back == 1) {
            const __m128i run = _mm_set1_epi8(static_cast<char>(to[-1]));
            do {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to), run);
                to += 16;
            } while (to < end);
        } else if (back == 0) {
            // stb copies each byte onto itself, in an output block that came zeroed.
            std::memset(to, 0, length);
        } else {
            for (; to < end; ++to, ++from) {
                *to = *from;
            }
        }
        return end;
    }

    // A match that must not write past itself.
    void copyExactly(std::uint32_t length, std::uint32_t back) {
        std::uint8_t* to = out_;
        out_ += length;
        if (back == 0) {
            std::memset(to, 0, length);
        } else if (back == 1) {
            std::memset(to, to[-1], length);
        } else {
            const std::uint8_t* from = to - back;
            for (std::uint32_t k = 0; k < length; ++k) {
                to[k] = from[k];
            }
        }
    }

    // Whether the output has room for a whole symbol before the window's end, or the window ends
    // where the output does.
    bool roomy(std::size_t bytes) const {
        return pass_.bytes == nullptr || static_cast<std::size_t>(outEnd_ - out_) >= bytes ||
               done_ + static_cast<std::size_t>(outEnd_ - outStart_) == total_;
    }

    // The window's bytes not yet passed on are passed, and its last kWindowKept bytes, which
    // later matches may copy from, move to its start.
    void slide() {
        const auto made = static_cast<std::size_t>(out_ - outStart_);
        pass_.bytes(pass_.context, outStart_ + passed_, made - passed_);
        const std::size_t kept = std::min(made, kWindowKept);
        std::memmove(outStart_, out_ - kept, kept);
        done_ += made - kept;
        passed_ = kept;
        out_ = outStart_ + kept;
        outEnd_ =
            outStart_ + std::min(static_cast<std::size_t>(windowEnd_ - outStart_), total_ - done_);
    }

    // Every megabyte; the bit buffer holds at most eight bytes behind next_.
    const std::uint8_t* reportAfter(const std::uint8_t* at) const {
        return read_.upTo != nullptr && end_ - at > kReportEvery ? at + kReportEvery : end_;
    }
    void reportRead() {
        read_.upTo(read_.context, next_ - 8);
        nextReport_ = reportAfter(next_);
    }

    static constexpr std::ptrdiff_t kReportEvery = std::ptrdiff_t{1} << 20;
    // The farthest a match reaches back, and what the fast symbols leave free at the end.
    static constexpr std::size_t kWindowKept = std::size_t{1} << 15;
    static constexpr std::size_t kLongestSymbolRoom = 258 + 16 + 3;

    const std::uint8_t* start_;
    const std::uint8_t* next_;
    const std::uint8_t* end_;
    std::uint64_t bits_ = 0;
    unsigned count_ = 0;
    std::size_t overread_ = 0;  // zero bytes read past the end
    std::uint8_t* outStart_;
    std::uint8_t* out_;
    std::uint8_t* outEnd_;
    // Through a window: the bytes of output moved out of it, those at its start already passed
    // on, the whole output's size and the window's end. done_ is 0 without a window.
    std::size_t done_ = 0;
    std::size_t passed_ = 0;
    std::size_t total_;
    std::uint8_t* windowEnd_ = nullptr;
    PassOutput pass_;
    ReadInput read_;
    const std::uint8_t* nextReport_;
    HuffmanCode precode_;
    HuffmanCode litLen_;
    HuffmanCode distance_;
};

// stb's header checks: two bytes and more after them, a multiple of 31, no preset dictionary,
// deflate.
bool zlibHeaderAsStb(const std::uint8_t* in, std::size_t inSize) {
    if (inSize < 3) {
        return false;
    }
    const unsigned method = in[0];
    const unsigned flags = in[1];
    return (method * 256 + flags) % 31 == 0 && (flags & 32) == 0 && (method & 15) == 8;
}

}  // namespace

bool inflateAsStb(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out,
                  std::size_t outSize, ReadInput read) {
    if (!zlibHeaderAsStb(in, inSize)) {
        return false;
    }
    Inflater inflater(in + 2, inSize - 2, out, outSize, read);
    return inflater.run();
}

bool inflateThroughAsStb(const std::uint8_t* in, std::size_t inSize, std::size_t outSize,
                         PassOutput pass, ReadInput read) {
    if (!zlibHeaderAsStb(in, inSize)) {
        return false;
    }
    std::vector<std::uint8_t> window(kInflateWindow);
    Inflater inflater(in + 2, inSize - 2, window.data(), window.size(), outSize, pass, read);
    return inflater.run();
}

}  // namespace duoglance::detail
