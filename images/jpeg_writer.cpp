#include "images/jpeg_writer.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "images/jpeg_blocks.hpp"

#if defined(__linux__)
#include <sched.h>
#endif

namespace duoglance::detail {

namespace {

using jpeg::Coefficients;
using jpeg::Divisors;
using jpeg::kNaturalOfZigzag;
using jpeg::Picture;

// --- Tables of the standard (ITU-T T.81, annex K) ---------------------------------------------

// K.1 and K.2, in natural order.
constexpr std::array<std::uint8_t, 64> kLumaQuantiser = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr std::array<std::uint8_t, 64> kChromaQuantiser = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// A Huffman table as the DHT segment carries it: how many codes of each length 1 to 16, then the
// symbols in order of their codes.
struct HuffmanSpec {
    std::array<std::uint8_t, 16> counts;
    const std::uint8_t* symbols;
    std::size_t symbolCount;
};

constexpr std::uint8_t kDcSymbols[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
// K.5
constexpr std::uint8_t kLumaAcSymbols[] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
    0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52,
    0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25,
    0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45,
    0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64,
    0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
    0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6,
    0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3,
    0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8,
    0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
// K.6
constexpr std::uint8_t kChromaAcSymbols[] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61,
    0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33,
    0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18,
    0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44,
    0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63,
    0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
    0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4,
    0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca,
    0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7,
    0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

// K.3 to K.6
constexpr HuffmanSpec kLumaDc = {
    {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, kDcSymbols, sizeof kDcSymbols};
constexpr HuffmanSpec kChromaDc = {
    {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, kDcSymbols, sizeof kDcSymbols};
constexpr HuffmanSpec kLumaAc = {
    {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d}, kLumaAcSymbols, sizeof kLumaAcSymbols};
constexpr HuffmanSpec kChromaAc = {
    {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77}, kChromaAcSymbols, sizeof kChromaAcSymbols};

// One symbol's code, its bits right-aligned; a symbol the table lacks has length 0 and is
// written as nothing, as stb writes it (an AC value of more than ten bits at the top qualities).
struct Code {
    std::uint32_t bits = 0;
    std::uint32_t length = 0;
};
using CodeTable = std::array<Code, 256>;

// The canonical codes of annex C: codes of one length count up, and each longer length starts
// from the next code shifted left by one.
CodeTable codesOf(const HuffmanSpec& spec) {
    CodeTable table{};
    std::uint32_t code = 0;
    std::size_t next = 0;
    for (std::uint32_t length = 1; length <= 16; ++length) {
        for (int k = 0; k < spec.counts[length - 1]; ++k) {
            table[spec.symbols[next++]] = {code++, length};
        }
        code <<= 1;
    }
    return table;
}

// The AAN scale factors cos(k pi / 16) sqrt 2 (1 for k = 0), times 2 sqrt 2, as stb spells them.
constexpr float kAanScale[8] = {1.0f * 2.828427125f,         1.387039845f * 2.828427125f,
                                1.306562965f * 2.828427125f, 1.175875602f * 2.828427125f,
                                1.0f * 2.828427125f,         0.785694958f * 2.828427125f,
                                0.541196100f * 2.828427125f, 0.275899379f * 2.828427125f};

struct Tables {
    bool subsample = false;
    std::array<std::uint8_t, 64> luma{};  // zig-zag order, as the DQT segment carries them
    std::array<std::uint8_t, 64> chroma{};
    Divisors divisors{};
    CodeTable lumaDc = codesOf(kLumaDc);
    CodeTable chromaDc = codesOf(kChromaDc);
    CodeTable lumaAc = codesOf(kLumaAc);
    CodeTable chromaAc = codesOf(kChromaAc);
};

// stb's reading of the quality: the libjpeg scaling of the annex K tables.
Tables tablesFor(int quality) {
    Tables tables;
    quality = quality != 0 ? quality : 90;
    tables.subsample = quality <= 90;
    quality = std::clamp(quality, 1, 100);
    const int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
    std::array<std::uint8_t, 64> zigzagOf{};
    for (int k = 0; k < 64; ++k) {
        zigzagOf[kNaturalOfZigzag[k]] = static_cast<std::uint8_t>(k);
    }
    for (int k = 0; k < 64; ++k) {
        const auto scaled = [&](int entry) {
            return static_cast<std::uint8_t>(std::clamp((entry * scale + 50) / 100, 1, 255));
        };
        tables.luma[zigzagOf[k]] = scaled(kLumaQuantiser[k]);
        tables.chroma[zigzagOf[k]] = scaled(kChromaQuantiser[k]);
    }
    for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 8; ++col) {
            const int k = row * 8 + col;
            tables.divisors.luma[k] = 1 / (static_cast<float>(tables.luma[zigzagOf[k]]) *
                                           kAanScale[row] * kAanScale[col]);
            tables.divisors.chroma[k] = 1 / (static_cast<float>(tables.chroma[zigzagOf[k]]) *
                                             kAanScale[row] * kAanScale[col]);
        }
    }
    return tables;
}

// --- The file ---------------------------------------------------------------------------------

// The encoded file, grown in whole bands so that the coding loop never checks for room.
class Output {
public:
    explicit Output(std::size_t expected) { bytes_.resize(std::max<std::size_t>(expected, 4096)); }

    void reserve(std::size_t more) {
        if (used_ + more > bytes_.size()) {
            bytes_.resize(std::max(bytes_.size() * 2, used_ + more));
        }
    }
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
    std::vector<std::uint8_t> finish() {
        bytes_.resize(used_);
        return std::move(bytes_);
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t used_ = 0;
};

void writeHeaders(Output& out, const Tables& tables, int width, int height) {
    constexpr std::uint8_t kStart[] = {0xFF, 0xD8,  // SOI
                                       0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0,
                                       1,    1,    0, 0,    1,   0,   1,   0,   0,  // JFIF 1.01
                                       0xFF, 0xDB, 0, 0x84, 0};  // DQT: both tables, luma first
    out.append(kStart, sizeof kStart);
    out.append(tables.luma.data(), 64);
    out.put(1);
    out.append(tables.chroma.data(), 64);
    const auto high = [](int v) { return static_cast<std::uint8_t>(v >> 8); };
    const auto low = [](int v) { return static_cast<std::uint8_t>(v & 0xFF); };
    const std::uint8_t frame[] = {
        0xFF,        0xC0,        0,
        0x11,        8,           high(height),
        low(height), high(width), low(width),  // SOF0
        3,           1,           static_cast<std::uint8_t>(tables.subsample ? 0x22 : 0x11),
        0,           2,           0x11,
        1,           3,           0x11,
        1,  //
        0xFF,        0xC4,        0x01,
        0xA2};  // DHT: all four tables
    out.append(frame, sizeof frame);
    const std::pair<std::uint8_t, const HuffmanSpec*> huffman[] = {
        {0x00, &kLumaDc}, {0x10, &kLumaAc}, {0x01, &kChromaDc}, {0x11, &kChromaAc}};
    for (const auto& [classAndId, spec] : huffman) {
        out.put(classAndId);
        out.append(spec->counts.data(), spec->counts.size());
        out.append(spec->symbols, spec->symbolCount);
    }
    constexpr std::uint8_t kScan[] = {0xFF, 0xDA, 0, 0xC, 3, 1, 0, 2, 0x11, 3, 0x11, 0, 0x3F, 0};
    out.append(kScan, sizeof kScan);
}

// Bits in the order they are sent; every 0xFF byte is followed by a stuffed 0.
class BitWriter {
public:
    explicit BitWriter(Output& out) : out_(out) {}

    // length + value bits up to 31
    void put(std::uint32_t bits, std::uint32_t length) {
        pending_ = (pending_ << length) | bits;
        count_ += length;
        if (count_ >= 32) {
            const auto word = static_cast<std::uint32_t>(pending_ >> (count_ - 32));
            // A byte is 0xFF when its low seven bits carry into its top bit, which is set.
            if ((((word & 0x7F7F7F7Fu) + 0x01010101u) & word & 0x80808080u) == 0) {
                out_.put4(word);
                count_ -= 32;
            } else {
                emit(32);
            }
        }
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
            out_.put(byte);
            if (byte == 0xFF) {
                out_.put(0);
            }
        }
    }

    Output& out_;
    std::uint64_t pending_ = 0;
    std::uint32_t count_ = 0;
};

// The bits of a nonzero value after its size category: the value, or for a negative one its
// one's complement, in size bits.
struct Magnitude {
    std::uint32_t size;
    std::uint32_t bits;
};

Magnitude magnitudeOf(int value) {
    const auto size = static_cast<std::uint32_t>(
        std::bit_width(static_cast<unsigned>(value < 0 ? -value : value)));
    const int coded = value < 0 ? value - 1 : value;
    return {size, static_cast<std::uint32_t>(coded) & ((1u << size) - 1)};
}

void putValue(BitWriter& writer, const Code& code, Magnitude m) {
    writer.put((code.bits << m.size) | m.bits, code.length + m.size);
}

// One block: the DC difference from the component's previous block, then the runs of zeros and
// the values, with ZRL for each 16 zeros and EOB unless the last coefficient is nonzero.
void encodeBlock(BitWriter& writer, const Coefficients& block, int& previousDc, const CodeTable& dc,
                 const CodeTable& ac) {
    const int difference = block.zigzag[0] - previousDc;
    previousDc = block.zigzag[0];
    if (difference == 0) {
        writer.put(dc[0].bits, dc[0].length);
    } else {
        const Magnitude m = magnitudeOf(difference);
        putValue(writer, dc[m.size], m);
    }
    int last = 0;
    for (std::uint64_t rest = block.nonzero; rest != 0; rest &= rest - 1) {
        const int k = std::countr_zero(rest);
        int zeros = k - last - 1;
        for (; zeros >= 16; zeros -= 16) {
            writer.put(ac[0xF0].bits, ac[0xF0].length);
        }
        const Magnitude m = magnitudeOf(block.zigzag[k]);
        putValue(writer, ac[static_cast<std::size_t>(zeros) * 16 + m.size], m);
        last = k;
    }
    if (last != 63) {
        writer.put(ac[0].bits, ac[0].length);
    }
}

// --- Rows of MCUs -----------------------------------------------------------------------------

// One row of MCUs, transformed: blocksPerMcu blocks per MCU, in file order.
struct Band {
    std::vector<Coefficients> blocks;
};

class Encoder {
public:
    Encoder(const Picture& picture, const Tables& tables)
        : picture_(picture),
          tables_(tables),
          mcuSide_(tables.subsample ? 16 : 8),
          blocksPerMcu_(tables.subsample ? 6 : 3),
          mcusPerRow_((picture.width + mcuSide_ - 1) / mcuSide_),
          bandCount_((picture.height + mcuSide_ - 1) / mcuSide_) {}

    int bandCount() const { return bandCount_; }
    std::size_t blocksPerBand() const {
        return static_cast<std::size_t>(mcusPerRow_) * static_cast<std::size_t>(blocksPerMcu_);
    }
    // The most bytes one band can take: 64 codes of at most 31 bits, all stuffed.
    std::size_t bandBound() const { return blocksPerBand() * 64 * 8 + 16; }

    // into holds blocksPerBand() blocks.
    void transform(int band, Band& into) const {
        Coefficients* block = into.blocks.data();
        const int y = band * mcuSide_;
        for (int mcu = 0; mcu < mcusPerRow_; ++mcu, block += blocksPerMcu_) {
            if (tables_.subsample) {
                jpeg::transformMcu420(picture_, mcu * 16, y, tables_.divisors, block);
            } else {
                jpeg::transformBlock444(picture_, mcu * 8, y, tables_.divisors, block);
            }
        }
    }

    void encode(const Band& band, BitWriter& writer) {
        const Coefficients* block = band.blocks.data();
        for (int mcu = 0; mcu < mcusPerRow_; ++mcu, block += blocksPerMcu_) {
            const int lumaBlocks = blocksPerMcu_ - 2;
            for (int k = 0; k < lumaBlocks; ++k) {
                encodeBlock(writer, block[k], dcY_, tables_.lumaDc, tables_.lumaAc);
            }
            encodeBlock(writer, block[lumaBlocks], dcCb_, tables_.chromaDc, tables_.chromaAc);
            encodeBlock(writer, block[lumaBlocks + 1], dcCr_, tables_.chromaDc, tables_.chromaAc);
        }
    }

private:
    Picture picture_;
    const Tables& tables_;
    int mcuSide_;
    int blocksPerMcu_;
    int mcusPerRow_;
    int bandCount_;
    int dcY_ = 0;
    int dcCb_ = 0;
    int dcCr_ = 0;
};

// The processors this thread may run on.
int usableProcessors() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return CPU_COUNT(&set);
    }
#endif
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// Bands are transformed by every thread into a ring of slots, a slot taken only once the
// Huffman coding (on the calling thread, in file order) is done with the band it held. The
// calling thread transforms too whenever the next band to code is not ready.
class BandRing {
public:
    BandRing(Encoder& encoder, int threads)
        : encoder_(encoder), slots_(static_cast<std::size_t>(threads) * 2) {
        for (Slot& slot : slots_) {
            slot.band.blocks.resize(encoder.blocksPerBand());
        }
    }
    BandRing(const BandRing&) = delete;
    BandRing& operator=(const BandRing&) = delete;
    ~BandRing() { stop(); }

    void start(int helpers) {
        for (int k = 0; k < helpers; ++k) {
            try {
                helpers_.emplace_back([this] { help(); });
            } catch (const std::system_error&) {
                break;  // fewer threads: the calling thread does the rest
            }
        }
    }

    void run(Output& out, BitWriter& writer) {
        for (int band = 0; band < encoder_.bandCount(); ++band) {
            Slot& slot = slotOf(band);
            std::unique_lock lock(mutex_);
            while (slot.ready != band) {
                if (const int taken = take(); taken >= 0) {
                    lock.unlock();
                    transformInto(taken);
                    lock.lock();
                } else {
                    changed_.wait(lock);
                }
            }
            lock.unlock();
            out.reserve(encoder_.bandBound());
            encoder_.encode(slot.band, writer);
            lock.lock();
            coded_ = band + 1;
            changed_.notify_all();
        }
    }

private:
    struct Slot {
        Band band;
        int ready = -1;  // the band the slot holds, once transformed
    };

    Slot& slotOf(int band) { return slots_[static_cast<std::size_t>(band) % slots_.size()]; }

    // The next band to transform, when its slot is free; -1 otherwise. Called locked.
    int take() {
        if (stopping_ || next_ >= encoder_.bandCount() ||
            next_ >= coded_ + static_cast<int>(slots_.size())) {
            return -1;
        }
        return next_++;
    }

    void transformInto(int band) {
        Slot& slot = slotOf(band);
        encoder_.transform(band, slot.band);
        const std::lock_guard lock(mutex_);
        slot.ready = band;
        changed_.notify_all();
    }

    void help() {
        std::unique_lock lock(mutex_);
        while (!stopping_ && next_ < encoder_.bandCount()) {
            if (const int taken = take(); taken >= 0) {
                lock.unlock();
                transformInto(taken);
                lock.lock();
            } else {
                changed_.wait(lock);
            }
        }
    }

    void stop() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
            changed_.notify_all();
        }
        for (std::thread& helper : helpers_) {
            helper.join();
        }
    }

    Encoder& encoder_;
    std::vector<Slot> slots_;
    std::vector<std::thread> helpers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int next_ = 0;   // the next band to transform
    int coded_ = 0;  // bands coded so far
    bool stopping_ = false;
};

// A few threads pay off from about a quarter megapixel; more than four gain little, since the
// coding on the calling thread bounds the rest.
int threadsFor(int width, int height, int bands) {
    constexpr std::int64_t kThreadedFrom = std::int64_t{1} << 18;
    if (std::int64_t{width} * height < kThreadedFrom) {
        return 1;
    }
    return std::clamp(std::min(usableProcessors(), bands), 1, 4);
}

}  // namespace

std::vector<std::uint8_t> encodeJpeg(const std::uint8_t* rgba, int width, int height, int quality,
                                     int threads) {
    const Tables tables = tablesFor(quality);
    const Picture picture{rgba, width, height};
    // Difference images are mostly of one colour and code to a few bits a pixel; the buffer
    // doubles when one is not.
    Output out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) / 8);
    writeHeaders(out, tables, width, height);
    Encoder encoder(picture, tables);
    BitWriter writer(out);
    if (threads <= 0) {
        threads = threadsFor(width, height, encoder.bandCount());
    }
    if (threads == 1) {
        Band band;
        band.blocks.resize(encoder.blocksPerBand());
        for (int k = 0; k < encoder.bandCount(); ++k) {
            encoder.transform(k, band);
            out.reserve(encoder.bandBound());
            encoder.encode(band, writer);
        }
    } else {
        BandRing ring(encoder, threads);
        ring.start(threads - 1);
        ring.run(out, writer);
    }
    out.reserve(16);
    writer.finish();
    out.put(0xFF);
    out.put(0xD9);
    return out.finish();
}

}  // namespace duoglance::detail
