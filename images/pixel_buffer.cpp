#include "images/pixel_buffer.hpp"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#define DUOGLANCE_MAP_LARGE 1
#endif

namespace duoglance {

namespace {

#ifdef DUOGLANCE_MAP_LARGE
constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Below this a buffer comes from the heap: mapping costs a system call or two of its own.
constexpr std::size_t kMapFrom = std::size_t{4} << 20;

std::size_t mappedLength(std::size_t bytes) noexcept {
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

// A zeroed block aligned to a huge page, so that the kernel can back all of it with them.
void* mapZeroed(std::size_t bytes) {
    const std::size_t length = mappedLength(bytes);
    void* raw = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        throw std::bad_alloc();
    }
    auto* start = static_cast<char*>(raw);
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    const std::size_t lead = (kHugePage - address % kHugePage) % kHugePage;
    if (lead > 0) {
        ::munmap(start, lead);
    }
    if (kHugePage - lead > 0) {
        ::munmap(start + lead + length, kHugePage - lead);
    }
    // Only advice: without huge pages the block works the same, with more faults.
    ::madvise(start + lead, length, MADV_HUGEPAGE);
    return start + lead;
}
#endif

}  // namespace

PixelBuffer::PixelBuffer(std::size_t count) : size_(count) {
    if (count == 0) {
        return;
    }
    const std::size_t bytes = count * sizeof(Pixel);
#ifdef DUOGLANCE_MAP_LARGE
    if (bytes >= kMapFrom) {
        pixels_ = static_cast<Pixel*>(mapZeroed(bytes));
        origin_ = Origin::mapped;
        return;
    }
#endif
    pixels_ = static_cast<Pixel*>(std::calloc(count, sizeof(Pixel)));
    if (pixels_ == nullptr) {
        size_ = 0;
        throw std::bad_alloc();
    }
    origin_ = Origin::heap;
}

PixelBuffer::PixelBuffer(std::initializer_list<Pixel> pixels) : PixelBuffer(pixels.size()) {
    if (!pixels.size()) {
        return;
    }
    std::memcpy(pixels_, pixels.begin(), pixels.size() * sizeof(Pixel));
}

PixelBuffer::PixelBuffer(const PixelBuffer& other) : PixelBuffer(other.size_) {
    if (size_ > 0) {
        std::memcpy(pixels_, other.pixels_, size_ * sizeof(Pixel));
    }
}

PixelBuffer::PixelBuffer(PixelBuffer&& other) noexcept
    : pixels_(std::exchange(other.pixels_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      origin_(std::exchange(other.origin_, Origin::none)),
      adoptedRelease_(std::exchange(other.adoptedRelease_, nullptr)) {}

PixelBuffer& PixelBuffer::operator=(const PixelBuffer& other) {
    if (this != &other) {
        *this = PixelBuffer(other);
    }
    return *this;
}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept {
    if (this != &other) {
        release();
        pixels_ = std::exchange(other.pixels_, nullptr);
        size_ = std::exchange(other.size_, 0);
        origin_ = std::exchange(other.origin_, Origin::none);
        adoptedRelease_ = std::exchange(other.adoptedRelease_, nullptr);
    }
    return *this;
}

PixelBuffer::~PixelBuffer() {
    release();
}

PixelBuffer PixelBuffer::adopt(void* pixels, std::size_t count, Release release) noexcept {
    PixelBuffer buffer;
    buffer.pixels_ = static_cast<Pixel*>(pixels);
    buffer.size_ = count;
    buffer.origin_ = Origin::adopted;
    buffer.adoptedRelease_ = release;
    return buffer;
}

void PixelBuffer::release() noexcept {
    switch (origin_) {
        case Origin::heap:
            std::free(pixels_);
            break;
        case Origin::adopted:
            adoptedRelease_(pixels_);
            break;
#ifdef DUOGLANCE_MAP_LARGE
        case Origin::mapped:
            ::munmap(pixels_, mappedLength(size_ * sizeof(Pixel)));
            break;
#endif
        default:
            break;
    }
    pixels_ = nullptr;
    size_ = 0;
    origin_ = Origin::none;
}

bool operator==(const PixelBuffer& a, const PixelBuffer& b) noexcept {
    return a.size_ == b.size_ &&
           (a.size_ == 0 || std::memcmp(a.pixels_, b.pixels_, a.size_ * sizeof(Pixel)) == 0);
}

}  // namespace duoglance
