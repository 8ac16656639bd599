#include "images/same_bytes.hpp"

#include <cstdio>
#include <cstring>
#include <vector>

#include "images/file_access.hpp"
#include "images/file_offsets.hpp"

namespace duoglance {

bool sameFileBytes(const std::string& first, const std::string& second) {
    const detail::File a = detail::openRegularFile(first);
    const detail::File b = detail::openRegularFile(second);
    if (!a || !b) {
        return false;
    }
    const std::uint64_t size = detail::fileSize(a.get());
    if (size != detail::fileSize(b.get())) {
        return false;
    }
    std::vector<unsigned char> blocks(2 * kSameBytesBlock);
    unsigned char* const left = blocks.data();
    unsigned char* const right = blocks.data() + kSameBytesBlock;
    std::uint64_t compared = 0;
    for (;;) {
        const std::size_t got = std::fread(left, 1, kSameBytesBlock, a.get());
        // The second file must give exactly as many bytes: a file that grew or shrank since its
        // size was told is not the same file.
        if (std::fread(right, 1, got, b.get()) != got || std::memcmp(left, right, got) != 0) {
            return false;
        }
        compared += got;
        if (got < kSameBytesBlock) {
            // Both at their ends, having read what their sizes said.
            return std::ferror(a.get()) == 0 && std::fgetc(b.get()) == EOF &&
                   std::ferror(b.get()) == 0 && compared == size;
        }
    }
}

}  // namespace duoglance
