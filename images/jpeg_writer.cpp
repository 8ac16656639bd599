#include "images/jpeg_writer.hpp"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "images/helper_threads.hpp"
#include "images/jpeg_blocks.hpp"
#include "images/jpeg_entropy.hpp"
#include "images/jpeg_tables.hpp"

namespace duoglance::detail {

namespace {

using jpeg::ByteSink;
using jpeg::Coefficients;
using jpeg::Picture;
using jpeg::PlainBits;
using jpeg::Predictors;
using jpeg::StuffedBits;
using jpeg::Tables;

// The picture as bands, rows of MCUs: 8 pixel rows each, or 16 when the colour is halved.
class Bands {
public:
    Bands(const Picture& picture, const Tables& tables)
        : picture_(picture),
          tables_(tables),
          mcuSide_(tables.subsample ? 16 : 8),
          blocksPerMcu_(tables.subsample ? 6 : 3),
          mcusPerBand_((picture.width + mcuSide_ - 1) / mcuSide_),
          count_((picture.height + mcuSide_ - 1) / mcuSide_) {}

    int count() const { return count_; }
    int blocksPerMcu() const { return blocksPerMcu_; }
    int mcusPerBand() const { return mcusPerBand_; }
    std::size_t blocksPerBand() const {
        return static_cast<std::size_t>(mcusPerBand_) * static_cast<std::size_t>(blocksPerMcu_);
    }
    const Tables& tables() const { return tables_; }

    // blocks holds blocksPerBand() blocks.
    void transform(int band, Coefficients* blocks) const {
        const int y = band * mcuSide_;
        for (int mcu = 0; mcu < mcusPerBand_; ++mcu, blocks += blocksPerMcu_) {
            if (tables_.subsample) {
                jpeg::transformMcu420(picture_, mcu * 16, y, tables_.divisors, blocks);
            } else {
                jpeg::transformBlock444(picture_, mcu * 8, y, tables_.divisors, blocks);
            }
        }
    }

    template <class Bits>
    void code(Bits& bits, const Coefficients* blocks, int fromMcu, Predictors& dc) const {
        for (int mcu = fromMcu; mcu < mcusPerBand_; ++mcu) {
            jpeg::codeMcu(bits, blocks + static_cast<std::size_t>(mcu) * blocksPerMcu_,
                          blocksPerMcu_, dc, tables_);
        }
    }

private:
    Picture picture_;
    const Tables& tables_;
    int mcuSide_;
    int blocksPerMcu_;
    int mcusPerBand_;
    int count_;
};

// On the calling thread alone: each band transformed, then coded.
void encodeInOrder(const Bands& bands, StuffedBits& bits) {
    std::vector<Coefficients> blocks(bands.blocksPerBand());
    Predictors dc;
    for (int band = 0; band < bands.count(); ++band) {
        bands.transform(band, blocks.data());
        bands.code(bits, blocks.data(), 0, dc);
    }
}

// A run of bands, which one thread transforms and codes but for its first MCU: how that one's
// DC values are coded depends on the MCU before it, known only once the units before are coded.
// Its other MCUs are coded from the first one's DC values, which is how they follow it.
struct Unit {
    int index = -1;  // the unit the slot holds, once done
    std::vector<Coefficients> blocks;
    std::array<Coefficients, 6> first;
    ByteSink bytes;
    PlainBits::Tail tail;
    Predictors last;  // the DC values of the last MCU
};

class Units {
public:
    Units(const Bands& bands, int bandsPerUnit)
        : bands_(bands),
          bandsPerUnit_(bandsPerUnit),
          count_((bands.count() + bandsPerUnit - 1) / bandsPerUnit) {}

    int count() const { return count_; }

    void make(int index, Unit& unit) const {
        const std::size_t perMcu = static_cast<std::size_t>(bands_.blocksPerMcu());
        unit.bytes.clear();
        PlainBits bits(unit.bytes);
        Predictors dc;
        const int first = index * bandsPerUnit_;
        const int end = std::min(first + bandsPerUnit_, bands_.count());
        for (int band = first; band < end; ++band) {
            bands_.transform(band, unit.blocks.data());
            int fromMcu = 0;
            if (band == first) {
                std::copy_n(unit.blocks.begin(), perMcu, unit.first.begin());
                const std::size_t luma = perMcu - 3;  // the last luma block
                dc = {unit.first[luma].zigzag[0], unit.first[luma + 1].zigzag[0],
                      unit.first[luma + 2].zigzag[0]};
                fromMcu = 1;
            }
            bands_.code(bits, unit.blocks.data(), fromMcu, dc);
        }
        unit.bytes.reserve(8);
        unit.tail = bits.finish();
        unit.last = dc;
        unit.index = index;
    }

    // Appends a made unit to the file, after the units before it.
    void append(const Unit& unit, StuffedBits& bits, Predictors& dc) const {
        jpeg::codeMcu(bits, unit.first.data(), bands_.blocksPerMcu(), dc, bands_.tables());
        bits.append(unit.bytes.data(), unit.bytes.size(), unit.tail);
        dc = unit.last;
    }

    std::size_t blocksPerBand() const { return bands_.blocksPerBand(); }

private:
    const Bands& bands_;
    int bandsPerUnit_;
    int count_;
};

// Units are made by every thread into a ring of slots, a slot taken again only once the calling
// thread has appended the unit it held; the calling thread appends them in order, and makes
// units itself whenever the next one is not ready.
class UnitRing {
public:
    UnitRing(const Units& units, int threads)
        : units_(units), slots_(static_cast<std::size_t>(threads) * 2) {
        for (Unit& slot : slots_) {
            slot.blocks.resize(units.blocksPerBand());
        }
    }
    UnitRing(const UnitRing&) = delete;
    UnitRing& operator=(const UnitRing&) = delete;
    ~UnitRing() { stop(); }

    void start(int helpers) {
        for (int k = 0; k < helpers; ++k) {
            try {
                helpers_.emplace_back([this] { help(); });
            } catch (const std::system_error&) {
                break;  // fewer threads: the calling thread does the rest
            }
        }
    }

    void run(StuffedBits& bits) {
        Predictors dc;
        for (int index = 0; index < units_.count(); ++index) {
            Unit& slot = slotOf(index);
            std::unique_lock lock(mutex_);
            while (slot.index != index) {
                if (!makeOne(lock)) {
                    changed_.wait(lock);
                }
            }
            lock.unlock();
            units_.append(slot, bits, dc);
            lock.lock();
            appended_ = index + 1;
            changed_.notify_all();
        }
    }

private:
    Unit& slotOf(int index) { return slots_[static_cast<std::size_t>(index) % slots_.size()]; }

    // Makes the next unit when its slot is free; false when there is none to make. Called and
    // returns locked; the unit is made unlocked, out of its slot, which reads as not ready
    // meanwhile.
    bool makeOne(std::unique_lock<std::mutex>& lock) {
        if (stopping_ || next_ >= units_.count() ||
            next_ >= appended_ + static_cast<int>(slots_.size())) {
            return false;
        }
        const int index = next_++;
        Unit& slot = slotOf(index);
        Unit unit;
        std::swap(unit, slot);
        lock.unlock();
        units_.make(index, unit);
        lock.lock();
        std::swap(unit, slot);
        changed_.notify_all();
        return true;
    }

    void help() {
        std::unique_lock lock(mutex_);
        while (!stopping_ && next_ < units_.count()) {
            if (!makeOne(lock)) {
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

    const Units& units_;
    std::vector<Unit> slots_;
    std::vector<std::thread> helpers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int next_ = 0;      // the next unit to make
    int appended_ = 0;  // units appended so far
    bool stopping_ = false;
};

// The share of blocks not of one colour, among at most about 1024 spread over the picture.
double varyingShare(const Picture& picture) {
    const int across = (picture.width + 7) / 8;
    const int down = (picture.height + 7) / 8;
    int step = 1;
    while (static_cast<std::int64_t>(across / step + 1) * (down / step + 1) > 1024) {
        ++step;
    }
    int seen = 0;
    int varying = 0;
    for (int by = 0; by < down; by += step) {
        for (int bx = 0; bx < across; bx += step) {
            ++seen;
            varying += jpeg::oneColour(picture, bx * 8, by * 8) ? 0 : 1;
        }
    }
    return static_cast<double>(varying) / seen;
}

// Threads pay off from about a quarter megapixel, and only for blocks that are transformed:
// those of one colour cost little more than reading them, which a second thread does not
// speed up. Past four, the appending on the calling thread leaves little to gain.
int threadsFor(const Picture& picture, int bands) {
    constexpr std::int64_t kThreadedFrom = std::int64_t{1} << 18;
    constexpr double kVaryingFrom = 1.0 / 16;
    if (!helperThreadsAllowed() || std::int64_t{picture.width} * picture.height < kThreadedFrom ||
        varyingShare(picture) < kVaryingFrom) {
        return 1;
    }
    return std::clamp(std::min(usableCores(), bands), 1, 4);
}

}  // namespace

namespace {

std::vector<std::uint8_t> encodePicture(const Picture& picture, int quality, int threads) {
    const int width = picture.width;
    const int height = picture.height;
    const Tables tables = jpeg::tablesFor(quality);
    const Bands bands(picture, tables);
    // Difference images are mostly of one colour and code to a few bits a pixel; the buffer
    // doubles when one is not.
    ByteSink out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) / 8);
    const std::vector<std::uint8_t> headers = jpeg::headersFor(tables, width, height);
    out.append(headers.data(), headers.size());
    StuffedBits bits(out);
    if (threads <= 0) {
        threads = threadsFor(picture, bands.count());
    }
    threads = std::clamp(threads, 1, bands.count());
    if (threads == 1) {
        encodeInOrder(bands, bits);
    } else {
        // Four units a thread keep them busy to the end; fewer would wait on the slowest.
        const int units = std::min(bands.count(), threads * 4);
        const Units work(bands, (bands.count() + units - 1) / units);
        UnitRing ring(work, threads);
        ring.start(threads - 1);
        ring.run(bits);
    }
    out.reserve(16);
    bits.finish();
    out.put(0xFF);
    out.put(0xD9);
    return out.take();
}

}  // namespace

std::vector<std::uint8_t> encodeJpeg(const std::uint8_t* rgba, int width, int height, int quality,
                                     int threads) {
    return encodePicture(Picture{rgba, width, height}, quality, threads);
}

std::vector<std::uint8_t> encodeJpegOfDifference(const std::uint8_t* first,
                                                 const std::uint8_t* second, int width, int height,
                                                 int quality, int threads) {
    return encodePicture(Picture{first, width, height, false, second}, quality, threads);
}

bool differenceWantsThreads(const std::uint8_t* first, const std::uint8_t* second, int width,
                            int height) {
    const Picture picture{first, width, height, false, second};
    return width > 0 && height > 0 &&
           threadsFor(picture, (height + 15) / 16) > 1;  // 16 rows: the fewest bands there are
}

std::vector<std::uint8_t> encodeJpegOfRow(const std::uint8_t* row, int width, int height,
                                          int quality) {
    return encodePicture(Picture{row, width, height, true}, quality, 0);
}

}  // namespace duoglance::detail
