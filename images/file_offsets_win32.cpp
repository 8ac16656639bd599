// The C runtime's own 64-bit calls: mingw-w64's fseeko takes a 32-bit off_t.
#include "images/file_offsets.hpp"

namespace duoglance::detail {

bool seekFile(std::FILE* file, std::int64_t offset, int whence) noexcept {
    return _fseeki64(file, offset, whence) == 0;
}

std::optional<std::uint64_t> filePosition(std::FILE* file) noexcept {
    const auto at = _ftelli64(file);
    // A failed _ftelli64 gives -1, which the unsigned cast alone would turn into a huge position.
    return at < 0 ? std::nullopt : std::optional<std::uint64_t>(static_cast<std::uint64_t>(at));
}

std::uint64_t fileSize(std::FILE* file) noexcept {
    // Taken before the seek to the end, as the stream could not be put back without it; an empty
    // file gives 0 too.
    const std::optional<std::uint64_t> at = filePosition(file);
    if (!at || !seekFile(file, 0, SEEK_END)) {
        return 0;
    }
    const std::optional<std::uint64_t> size = filePosition(file);
    (void)seekFile(file, static_cast<std::int64_t>(*at), SEEK_SET);
    return size.value_or(0);
}

}  // namespace duoglance::detail
