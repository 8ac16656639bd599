// The pixels of an image: a fixed-length run of Pixel values that owns its memory.
//
// Made zeroed, from a list, as a copy, or by taking over a block the decoder allocated. Large
// buffers come straight from the system, already zero (images/zeroed_blocks.h: on Linux backed
// by huge pages, so that a new 4K image costs a few dozen page faults instead of thousands), and
// are never cleared twice. The length never changes after construction.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace duoglance {

using Pixel = std::array<std::uint8_t, 4>;

// Keeps up to bytes of the large blocks that images and the decoder free, and hands them out
// again, cleared, for blocks of the same size (0, the default: every block goes back to the
// system at once). For a process that compares many pairs on several threads, whose threads
// would otherwise wait for each other at every mapping of a block. No effect on Windows.
void keepFreedImageBlocks(std::size_t bytes) noexcept;

class PixelBuffer {
public:
    using value_type = Pixel;
    using iterator = Pixel*;
    using const_iterator = const Pixel*;

    PixelBuffer() noexcept = default;
    // count pixels, every byte 0. Throws std::bad_alloc.
    explicit PixelBuffer(std::size_t count);
    PixelBuffer(std::initializer_list<Pixel> pixels);
    PixelBuffer(const PixelBuffer& other);
    PixelBuffer(PixelBuffer&& other) noexcept;
    PixelBuffer& operator=(const PixelBuffer& other);
    PixelBuffer& operator=(PixelBuffer&& other) noexcept;
    ~PixelBuffer();

    // Takes over count pixels that someone else allocated; release(pixels) frees them.
    using Release = void (*)(void*);
    static PixelBuffer adopt(void* pixels, std::size_t count, Release release) noexcept;

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    Pixel* data() noexcept { return pixels_; }
    const Pixel* data() const noexcept { return pixels_; }
    Pixel& operator[](std::size_t k) noexcept { return pixels_[k]; }
    const Pixel& operator[](std::size_t k) const noexcept { return pixels_[k]; }
    Pixel& front() noexcept { return pixels_[0]; }
    const Pixel& front() const noexcept { return pixels_[0]; }
    Pixel& back() noexcept { return pixels_[size_ - 1]; }
    const Pixel& back() const noexcept { return pixels_[size_ - 1]; }
    iterator begin() noexcept { return pixels_; }
    iterator end() noexcept { return pixels_ + size_; }
    const_iterator begin() const noexcept { return pixels_; }
    const_iterator end() const noexcept { return pixels_ + size_; }

    friend bool operator==(const PixelBuffer& a, const PixelBuffer& b) noexcept;

private:
    enum class Origin : std::uint8_t { none, heap, block, adopted };

    void release() noexcept;

    Pixel* pixels_ = nullptr;
    std::size_t size_ = 0;
    Origin origin_ = Origin::none;
    Release adoptedRelease_ = nullptr;
    std::size_t blockLength_ = 0;  // what the system gave for Origin::block
};

}  // namespace duoglance
