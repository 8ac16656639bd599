/*
 * Gives a run of pixels one owner and frees it the way it was obtained. Construction picks the
 * heap or a system block by byte size, adopt() takes memory from outside, and the origin recorded
 * then steers release(). Copies go through the sizing constructor, so they get memory of their
 * own, while moves hand over the pointer with its origin and leave the source empty.
 */
#include "images/pixel_buffer.hpp"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "images/zeroed_blocks.h"

namespace duoglance {

namespace {

// Below this a buffer comes from the heap: a block of the system's costs a system call or two.
constexpr std::size_t kBlockFrom = std::size_t{4} << 20;

}  // namespace

void keepFreedImageBlocks(std::size_t bytes) noexcept {
    duoglanceKeepFreedBlocks(bytes);
}

PixelBuffer::PixelBuffer(std::size_t count) : size_(count) {
    if (count == 0) {
        return;
    }
    const std::size_t bytes = count * sizeof(Pixel);
    // At four bytes a pixel the threshold is 1,048,576 pixels: a 1024 x 1024 image takes a block,
    // one pixel fewer goes to calloc.
    if (bytes >= kBlockFrom) {
        pixels_ = static_cast<Pixel*>(duoglanceZeroedBlock(bytes, &blockLength_));
        if (pixels_ == nullptr) {
            size_ = 0;
            throw std::bad_alloc();
        }
        origin_ = Origin::block;
        return;
    }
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

// The source's origin becomes none, so its destructor frees nothing.
PixelBuffer::PixelBuffer(PixelBuffer&& other) noexcept
    : pixels_(std::exchange(other.pixels_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      origin_(std::exchange(other.origin_, Origin::none)),
      adoptedRelease_(std::exchange(other.adoptedRelease_, nullptr)),
      blockLength_(std::exchange(other.blockLength_, 0)) {}

// The copy is complete before the old pixels go, so a failed allocation leaves this buffer
// unchanged.
PixelBuffer& PixelBuffer::operator=(const PixelBuffer& other) {
    if (this != &other) {
        *this = PixelBuffer(other);
    }
    return *this;
}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept {
    // Without this test a self-move would release the pixels it is about to take.
    if (this != &other) {
        release();
        pixels_ = std::exchange(other.pixels_, nullptr);
        size_ = std::exchange(other.size_, 0);
        origin_ = std::exchange(other.origin_, Origin::none);
        adoptedRelease_ = std::exchange(other.adoptedRelease_, nullptr);
        blockLength_ = std::exchange(other.blockLength_, 0);
    }
    return *this;
}

PixelBuffer::~PixelBuffer() {
    release();
}

// release must not be null: it is called unchecked, even when count is 0.
PixelBuffer PixelBuffer::adopt(void* pixels, std::size_t count, Release release) noexcept {
    PixelBuffer buffer;
    buffer.pixels_ = static_cast<Pixel*>(pixels);
    buffer.size_ = count;
    buffer.origin_ = Origin::adopted;
    buffer.adoptedRelease_ = release;
    return buffer;
}

// Goes by origin, not size. Resetting the origin makes a second call harmless and leaves the old
// callback and block length unread.
void PixelBuffer::release() noexcept {
    switch (origin_) {
        case Origin::heap:
            std::free(pixels_);
            break;
        case Origin::adopted:
            adoptedRelease_(pixels_);
            break;
        case Origin::block:
            duoglanceFreeZeroedBlock(pixels_, blockLength_);
            break;
        default:
            break;
    }
    pixels_ = nullptr;
    size_ = 0;
    origin_ = Origin::none;
}

bool operator==(const PixelBuffer& a, const PixelBuffer& b) noexcept {
    // An empty buffer may hold a null pointer, which memcmp must not get.
    return a.size_ == b.size_ &&
           (a.size_ == 0 || std::memcmp(a.pixels_, b.pixels_, a.size_ * sizeof(Pixel)) == 0);
}

}  // namespace duoglance
