// The Huffman coding of the JPEG encoder: blocks of quantised coefficients to bits, as stb's
// stbiw__jpg_processDU sends them, and the two writers of those bits. Private to images/.
//
// StuffedBits writes the file's own entropy-coded data, a 0 after every 0xFF byte. PlainBits
// writes a stretch of bits without stuffing, for one thread's share of the picture, which the
// calling thread then appends to the file in order (StuffedBits::append), stuffing it there.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "images/jpeg_blocks.hpp"
#include "images/jpeg_tables.hpp"

namespace duoglance::detail::jpeg {

// Bytes written through a pointer, with room made ahead in whole pieces, so that the coding
// loops never check for room.
class ByteSink {
public:
    explicit ByteSink(std::size_t size = 0) { bytes_.resize(size); }

    // Room for at least more bytes past those written.
    void reserve(std::size_t more) {
        if (used_ + more > bytes_.size()) {
            bytes_.resize(std::max(bytes_.size() * 2, used_ + more));
        }
    }
    void clear() { used_ = 0; }
    void put(std::uint8_t byte) { bytes_[used_++] = byte; }
    void put4(std::uint32_t bigEndian) {
        const std::uint8_t four[4] = {
            static_cast<std::uint8_t>(bigEndian >> 24), static_cast<std::uint8_t>(bigEndian >> 16),
            static_cast<std::uint8_t>(bigEndian >> 8), static_cast<std::uint8_t>(bigEndian)};
        std::memcpy(bytes_.data() + used_, four, 4);
        used_ += 4;
    }
    void append(const std::uint8_t* data, std::size_t size) {
        reserve(size);
        std::memcpy(bytes_.data() + used_, data, size);
        used_ += size;
    }
    const std::uint8_t* data() const { return bytes_.data(); }
    std::size_t size() const { return used_; }
    std::vector<std::uint8_t> take() {
        bytes_.resize(used_);
        used_ = 0;
        return std::move(bytes_);
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t used_ = 0;
};

// Whether a byte of word is 0xFF: its low seven bits carry into its top bit, which is set.
inline bool holdsFF(std::uint32_t word) {
    return (((word & 0x7F7F7F7Fu) + 0x01010101u) & word & 0x80808080u) != 0;
}

// Bits without stuffing; the sink must have room (reserve) for all of them.
class PlainBits {
public:
    explicit PlainBits(ByteSink& sink) : sink_(sink) {}

    // Room for bits taking up to more bytes.
    void reserve(std::size_t more) { sink_.reserve(more); }

    // up to 31 bits
    void put(std::uint32_t bits, std::uint32_t length) {
        pending_ = (pending_ << length) | bits;
        count_ += length;
        if (count_ >= 32) {
            count_ -= 32;
            sink_.put4(static_cast<std::uint32_t>(pending_ >> count_));
        }
    }
    // The whole bytes are in the sink; these are the bits after them.
    struct Tail {
        std::uint32_t bits = 0;
        std::uint32_t count = 0;  // fewer than 8
    };
    Tail finish() {
        while (count_ >= 8) {
            count_ -= 8;
            sink_.put(static_cast<std::uint8_t>(pending_ >> count_));
        }
        return {static_cast<std::uint32_t>(pending_) & ((1u << count_) - 1), count_};
    }

private:
    ByteSink& sink_;
    std::uint64_t pending_ = 0;
    std::uint32_t count_ = 0;
};

// The entropy-coded data of the file: every 0xFF byte is followed by a stuffed 0.
class StuffedBits {
public:
    explicit StuffedBits(ByteSink& sink) : sink_(sink) {}

    // Room for bits taking up to more bytes, stuffing included.
    void reserve(std::size_t more) { sink_.reserve(more); }

    // up to 31 bits
    void put(std::uint32_t bits, std::uint32_t length) {
        pending_ = (pending_ << length) | bits;
        count_ += length;
        if (count_ >= 32) {
            const auto word = static_cast<std::uint32_t>(pending_ >> (count_ - 32));
            if (!holdsFF(word)) {
                sink_.put4(word);
                count_ -= 32;
            } else {
                emit(32);
            }
        }
    }
    // What a PlainBits wrote, after the bits so far; makes its own room. Four bytes at a time:
    // each goes out shifted by the bits already pending.
    void append(const std::uint8_t* bytes, std::size_t size, PlainBits::Tail tail) {
        sink_.reserve(size * 2 + 16);
        std::size_t k = 0;
        for (; k + 4 <= size; k += 4) {
            const std::uint32_t word = static_cast<std::uint32_t>(bytes[k]) << 24 |
                                       static_cast<std::uint32_t>(bytes[k + 1]) << 16 |
                                       static_cast<std::uint32_t>(bytes[k + 2]) << 8 | bytes[k + 3];
            pending_ = (pending_ << 32) | word;
            const auto out = static_cast<std::uint32_t>(pending_ >> count_);
            if (!holdsFF(out)) {
                sink_.put4(out);
            } else {
                count_ += 32;
                emit(32);
            }
        }
        for (; k < size; ++k) {
            put(bytes[k], 8);
        }
        put(tail.bits, tail.count);
    }
    // stb's end: seven one bits, then only the bytes that are whole.
    void finish() {
        put(0x7F, 7);
        emit(count_ / 8 * 8);
    }

private:
    void emit(std::uint32_t bits) {
        for (; bits > 0; bits -= 8) {
            count_ -= 8;
            const auto byte = static_cast<std::uint8_t>(pending_ >> count_);
            sink_.put(byte);
            if (byte == 0xFF) {
                sink_.put(0);
            }
        }
    }

    ByteSink& sink_;
    std::uint64_t pending_ = 0;
    std::uint32_t count_ = 0;
};

// The most bytes a block can take: 64 codes of at most 31 bits, every byte stuffed.
inline constexpr std::size_t kMostBytesPerBlock = 64 * 31 / 8 * 2 + 8;

// A nonzero value's size category, and its bits after it: the value, or for a negative one its
// one's complement, in size bits.
struct Magnitude {
    std::uint32_t size;
    std::uint32_t bits;
};

inline Magnitude magnitudeOf(int value) {
    const auto size = static_cast<std::uint32_t>(
        std::bit_width(static_cast<unsigned>(value < 0 ? -value : value)));
    const int coded = value < 0 ? value - 1 : value;
    return {size, static_cast<std::uint32_t>(coded) & ((1u << size) - 1)};
}

// One block: the DC difference from the component's previous block, then the runs of zeros and
// the values, with ZRL for each 16 zeros and EOB unless the last coefficient is nonzero.
template <class Bits>
void codeBlock(Bits& bits, const Coefficients& block, int& previousDc, const CodeTable& dc,
               const CodeTable& ac) {
    const auto putValue = [&](const Code& code, Magnitude m) {
        bits.put((code.bits << m.size) | m.bits, code.length + m.size);
    };
    const int difference = block.zigzag[0] - previousDc;
    previousDc = block.zigzag[0];
    if (difference == 0) {
        bits.put(dc[0].bits, dc[0].length);
    } else {
        const Magnitude m = magnitudeOf(difference);
        putValue(dc[m.size], m);
    }
    int last = 0;
    for (std::uint64_t rest = block.nonzero; rest != 0; rest &= rest - 1) {
        const int k = std::countr_zero(rest);
        int zeros = k - last - 1;
        for (; zeros >= 16; zeros -= 16) {
            bits.put(ac[0xF0].bits, ac[0xF0].length);
        }
        const Magnitude m = magnitudeOf(block.zigzag[k]);
        putValue(ac[static_cast<std::size_t>(zeros) * 16 + m.size], m);
        last = k;
    }
    if (last != 63) {
        bits.put(ac[0].bits, ac[0].length);
    }
}

// The DC predictors of the three components.
struct Predictors {
    int y = 0;
    int cb = 0;
    int cr = 0;
};

// One MCU: its luma blocks, then Cb and Cr; makes room for them first, a block's worst each,
// so that the sink grows with what is written rather than with what could be.
template <class Bits>
void codeMcu(Bits& bits, const Coefficients* blocks, int blocksPerMcu, Predictors& dc,
             const Tables& tables) {
    bits.reserve(static_cast<std::size_t>(blocksPerMcu) * kMostBytesPerBlock);
    const int lumaBlocks = blocksPerMcu - 2;
    for (int k = 0; k < lumaBlocks; ++k) {
        codeBlock(bits, blocks[k], dc.y, tables.lumaDc, tables.lumaAc);
    }
    codeBlock(bits, blocks[lumaBlocks], dc.cb, tables.chromaDc, tables.chromaAc);
    codeBlock(bits, blocks[lumaBlocks + 1], dc.cr, tables.chromaDc, tables.chromaAc);
}

}  // namespace duoglance::detail::jpeg
