#include "images/png_writer.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "images/helper_threads.hpp"
#include "images/png_filter.hpp"

namespace duoglance::detail {

namespace {

// Level 1 is zlib's fastest matcher; on filtered difference pictures its files are smaller than
// stb's at its default (docs/PERFORMANCE.md has the figures).
constexpr int kLevel = 1;
constexpr int kWindowBits = 15;
constexpr std::size_t kWindow = std::size_t{1} << kWindowBits;
// A band holds about this many filtered bytes: large enough that the dictionary each band
// re-filters stays a small share, small enough that the bands in flight stay a few MiB.
constexpr std::size_t kBandBytes = std::size_t{256} << 10;
// Threads pay off from about a quarter megapixel; past eight they gain a tenth at most, for more
// slots and zlib states in memory (bench/png_writer_bench.cpp).
constexpr std::int64_t kThreadedFrom = std::int64_t{1} << 18;
constexpr int kMostThreads = 8;
// A chunk's length is a 31-bit number.
constexpr std::size_t kMostChunkBytes = std::size_t{1} << 30;

struct Source {
    const std::uint8_t* rgba;
    std::int32_t width;
    std::int32_t height;
    int bytesPerPixel;  // 3 or 4
    std::size_t rowBytes;
    std::int32_t rowsPerBand;
    std::int32_t bands;
};

// One band's part of the zlib stream, with the Adler-32 and length of the bytes it holds.
struct Band {
    std::vector<std::uint8_t> deflated;
    std::uint32_t adler = 1;
    std::size_t length = 0;
};

// Deflates bands on one thread. Every band starts afresh from the window of filtered bytes
// before it as its dictionary, even where it follows the band the same coder just made: a
// band's bytes then depend on the image alone, and the file is the same on any number of
// threads (and on Linux and Windows, with the same zlib).
class BandCoder {
public:
    explicit BandCoder(const Source& source)
        : source_(source),
          filter_(source.rowBytes, source.bytesPerPixel),
          packed_(source.bytesPerPixel == 3 ? 2 * source.rowBytes : 0) {
        if (deflateInit2(&stream_, kLevel, Z_DEFLATED, -kWindowBits, 8, Z_DEFAULT_STRATEGY) !=
            Z_OK) {
            throw std::bad_alloc();
        }
    }
    BandCoder(const BandCoder&) = delete;
    BandCoder& operator=(const BandCoder&) = delete;
    ~BandCoder() { deflateEnd(&stream_); }

    void code(std::int32_t index, Band& band) {
        const std::int32_t first = index * source_.rowsPerBand;
        const std::int32_t end = std::min(source_.height, first + source_.rowsPerBand);
        band.deflated.clear();
        band.adler = 1;
        band.length = 0;
        restartAt(first);
        for (std::int32_t y = first; y < end; ++y) {
            const std::uint8_t* filtered = filteredRow(y);
            const std::size_t n = filter_.filteredBytes();
            band.adler = adlerOf(band.adler, filtered, n);
            band.length += n;
            deflateInto(band, filtered, n, Z_NO_FLUSH);
        }
        deflateInto(band, nullptr, 0, index + 1 == source_.bands ? Z_FINISH : Z_SYNC_FLUSH);
    }

private:
    const std::uint8_t* rowOf(std::int32_t y, int slot) {
        const std::uint8_t* pixels = source_.rgba + static_cast<std::size_t>(y) *
                                                        static_cast<std::size_t>(source_.width) * 4;
        if (source_.bytesPerPixel == 4) {
            return pixels;
        }
        std::uint8_t* out = packed_.data() + static_cast<std::size_t>(slot) * source_.rowBytes;
        for (std::int32_t x = 0; x < source_.width; ++x) {
            std::memcpy(out + 3 * static_cast<std::size_t>(x),
                        pixels + 4 * static_cast<std::size_t>(x), 3);
        }
        return out;
    }

    const std::uint8_t* filteredRow(std::int32_t y) {
        const std::uint8_t* above = y > 0 ? rowOf(y - 1, (y - 1) & 1) : nullptr;
        return filter_.filter(rowOf(y, y & 1), above);
    }

    static std::uint32_t adlerOf(std::uint32_t adler, const std::uint8_t* bytes, std::size_t n) {
        // zlib counts in uInt; rows are below 2^31 bytes.
        return static_cast<std::uint32_t>(adler32(adler, bytes, static_cast<uInt>(n)));
    }

    void restartAt(std::int32_t first) {
        if (deflateReset(&stream_) != Z_OK) {
            throw std::bad_alloc();
        }
        if (first == 0) {
            return;
        }
        // The last window's worth of filtered bytes before the band, so that its first rows
        // find their matches in the rows above as a single stream would.
        const std::size_t n = filter_.filteredBytes();
        const auto rows = static_cast<std::int32_t>(
            std::min<std::size_t>(static_cast<std::size_t>(first), (kWindow + n - 1) / n));
        dictionary_.clear();
        for (std::int32_t y = first - rows; y < first; ++y) {
            const std::uint8_t* filtered = filteredRow(y);
            dictionary_.insert(dictionary_.end(), filtered, filtered + n);
        }
        const std::size_t size = std::min(dictionary_.size(), kWindow);
        if (deflateSetDictionary(&stream_, dictionary_.data() + dictionary_.size() - size,
                                 static_cast<uInt>(size)) != Z_OK) {
            throw std::bad_alloc();
        }
    }

    void deflateInto(Band& band, const std::uint8_t* bytes, std::size_t n, int flush) {
        stream_.next_in = const_cast<Bytef*>(bytes);  // zlib's type; it only reads them
        stream_.avail_in = static_cast<uInt>(n);
        for (;;) {
            std::vector<std::uint8_t>& out = band.deflated;
            const std::size_t used = out.size();
            const std::size_t room = std::max<std::size_t>(n / 2 + 64, 16384);
            out.resize(used + room);
            stream_.next_out = out.data() + used;
            stream_.avail_out = static_cast<uInt>(room);
            const int result = deflate(&stream_, flush);
            out.resize(used + room - stream_.avail_out);
            if (result == Z_STREAM_ERROR) {
                throw std::bad_alloc();
            }
            const bool done = flush == Z_FINISH ? result == Z_STREAM_END
                                                : stream_.avail_in == 0 && stream_.avail_out != 0;
            if (done) {
                return;
            }
        }
    }

    const Source& source_;
    RowFilter filter_;
    std::vector<std::uint8_t> packed_;  // two RGB rows, by row parity, for the three-byte file
    std::vector<std::uint8_t> dictionary_;
    z_stream stream_{};
};

void putBigEndian(std::uint8_t* out, std::uint32_t value) {
    out[0] = static_cast<std::uint8_t>(value >> 24);
    out[1] = static_cast<std::uint8_t>(value >> 16);
    out[2] = static_cast<std::uint8_t>(value >> 8);
    out[3] = static_cast<std::uint8_t>(value);
}

// Writes the pieces as chunks of type: one chunk unless they exceed a chunk's length.
class ChunkWriter {
public:
    explicit ChunkWriter(const PngSink& sink) : sink_(sink) {}

    bool chunk(const char* type, const std::uint8_t* data, std::size_t n) {
        do {
            const std::size_t part = std::min(n, kMostChunkBytes);
            std::array<std::uint8_t, 8> head{};
            putBigEndian(head.data(), static_cast<std::uint32_t>(part));
            std::memcpy(head.data() + 4, type, 4);
            uLong crc = crc32(0, head.data() + 4, 4);
            if (part > 0) {
                // A null data would restart the sum: zlib reads it as a request for the first.
                crc = crc32(crc, data, static_cast<uInt>(part));
            }
            std::array<std::uint8_t, 4> tail{};
            putBigEndian(tail.data(), static_cast<std::uint32_t>(crc));
            if (!sink_(head.data(), head.size()) || (part > 0 && !sink_(data, part)) ||
                !sink_(tail.data(), tail.size())) {
                return false;
            }
            data += part;
            n -= part;
        } while (n > 0);
        return true;
    }

private:
    const PngSink& sink_;
};

// The signature, the header and the zlib stream's two bytes (32 KiB window, fastest level).
bool writeStart(ChunkWriter& chunks, const PngSink& sink, const Source& source) {
    static constexpr std::uint8_t kSignature[] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (!sink(kSignature, sizeof kSignature)) {
        return false;
    }
    std::array<std::uint8_t, 13> header{};
    putBigEndian(header.data(), static_cast<std::uint32_t>(source.width));
    putBigEndian(header.data() + 4, static_cast<std::uint32_t>(source.height));
    header[8] = 8;                                  // bits a channel
    header[9] = source.bytesPerPixel == 4 ? 6 : 2;  // RGBA or RGB
    static constexpr std::uint8_t kZlibHeader[] = {0x78, 0x01};
    return chunks.chunk("IHDR", header.data(), header.size()) &&
           chunks.chunk("IDAT", kZlibHeader, sizeof kZlibHeader);
}

bool writeEnd(ChunkWriter& chunks, std::uint32_t adler) {
    std::array<std::uint8_t, 4> sum{};
    putBigEndian(sum.data(), adler);
    return chunks.chunk("IDAT", sum.data(), sum.size()) && chunks.chunk("IEND", nullptr, 0);
}

// Bands are deflated by every thread into a ring of slots, a slot taken again only once the
// calling thread has written the band it held; the calling thread writes them in order, and
// deflates bands itself whenever the next one is not ready.
class BandRing {
public:
    BandRing(const Source& source, int threads)
        : source_(source), slots_(static_cast<std::size_t>(threads) * 2) {}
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

    // Hands each band to write in order; false once write does.
    template <typename Write>
    bool run(Write write) {
        BandCoder coder(source_);
        for (std::int32_t index = 0; index < source_.bands; ++index) {
            Slot& slot = slotOf(index);
            std::unique_lock lock(mutex_);
            while (slot.index != index) {
                if (failure_) {
                    std::rethrow_exception(failure_);
                }
                if (!codeOne(lock, coder)) {
                    changed_.wait(lock);
                }
            }
            lock.unlock();
            if (!write(slot.band)) {
                return false;
            }
            lock.lock();
            written_ = index + 1;
            changed_.notify_all();
        }
        return true;
    }

private:
    struct Slot {
        std::int32_t index = -1;  // the band it holds, once deflated
        Band band;
    };

    Slot& slotOf(std::int32_t index) {
        return slots_[static_cast<std::size_t>(index) % slots_.size()];
    }

    // Deflates the next band when its slot is free; false when there is none to deflate. Called
    // and returns locked; the band is deflated unlocked, out of its slot, which reads as not
    // ready meanwhile.
    bool codeOne(std::unique_lock<std::mutex>& lock, BandCoder& coder) {
        if (stopping_ || next_ >= source_.bands ||
            next_ >= written_ + static_cast<std::int32_t>(slots_.size())) {
            return false;
        }
        const std::int32_t index = next_++;
        Slot& slot = slotOf(index);
        Band band;
        std::swap(band, slot.band);
        lock.unlock();
        try {
            coder.code(index, band);
        } catch (...) {
            lock.lock();
            failure_ = std::current_exception();
            stopping_ = true;
            changed_.notify_all();
            return true;
        }
        lock.lock();
        std::swap(band, slot.band);
        slot.index = index;
        changed_.notify_all();
        return true;
    }

    void help() {
        try {
            BandCoder coder(source_);
            std::unique_lock lock(mutex_);
            while (!stopping_ && next_ < source_.bands) {
                if (!codeOne(lock, coder)) {
                    changed_.wait(lock);
                }
            }
        } catch (...) {
            // No coder for this thread: the others, the calling one at least, do its share.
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

    const Source& source_;
    std::vector<Slot> slots_;
    std::vector<std::thread> helpers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::exception_ptr failure_;
    std::int32_t next_ = 0;     // the next band to deflate
    std::int32_t written_ = 0;  // bands written so far
    bool stopping_ = false;
};

Source sourceOf(const std::uint8_t* rgba, std::int32_t width, std::int32_t height,
                PngChannels channels) {
    if (width <= 0 || height <= 0) {
        throw std::length_error("a PNG file has at least one pixel");
    }
    Source source{rgba, width, height, channels == PngChannels::rgba ? 4 : 3, 0, 0, 0};
    source.rowBytes =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(source.bytesPerPixel);
    if (source.rowBytes >= std::numeric_limits<std::uint32_t>::max() / 2) {
        throw std::length_error("a PNG row too long to filter");
    }
    source.rowsPerBand = static_cast<std::int32_t>(std::clamp<std::size_t>(
        kBandBytes / (source.rowBytes + 1), 1, static_cast<std::size_t>(height)));
    source.bands = static_cast<std::int32_t>(
        (static_cast<std::int64_t>(height) + source.rowsPerBand - 1) / source.rowsPerBand);
    return source;
}

int threadsFor(const Source& source, int threads) {
    if (threads <= 0) {
        const bool large = std::int64_t{source.width} * source.height >= kThreadedFrom;
        threads = helperThreadsAllowed() && large ? std::min(usableCores(), kMostThreads) : 1;
    }
    return std::clamp(threads, 1, source.bands);
}

}  // namespace

bool encodePng(const std::uint8_t* rgba, std::int32_t width, std::int32_t height,
               PngChannels channels, const PngSink& sink, int threads) {
    const Source source = sourceOf(rgba, width, height, channels);
    ChunkWriter chunks(sink);
    if (!writeStart(chunks, sink, source)) {
        return false;
    }
    uLong adler = 1;
    const auto write = [&](const Band& band) {
        adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.length));
        return chunks.chunk("IDAT", band.deflated.data(), band.deflated.size());
    };
    threads = threadsFor(source, threads);
    if (threads == 1) {
        BandCoder coder(source);
        Band band;
        for (std::int32_t index = 0; index < source.bands; ++index) {
            coder.code(index, band);
            if (!write(band)) {
                return false;
            }
        }
    } else {
        BandRing ring(source, threads);
        ring.start(threads - 1);
        if (!ring.run(write)) {
            return false;
        }
    }
    return writeEnd(chunks, static_cast<std::uint32_t>(adler));
}

std::vector<std::uint8_t> encodePngBytes(const std::uint8_t* rgba, std::int32_t width,
                                         std::int32_t height, PngChannels channels, int threads) {
    std::vector<std::uint8_t> file;
    encodePng(
        rgba, width, height, channels,
        [&file](const std::uint8_t* bytes, std::size_t count) {
            file.insert(file.end(), bytes, bytes + count);
            return true;
        },
        threads);
    return file;
}

}  // namespace duoglance::detail
