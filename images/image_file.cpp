#include "images/image_file.hpp"

#include <stb_image.h>
#include <stb_image_write.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "images/error.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace duoglance {

namespace {

namespace fs = std::filesystem;

constexpr const char* kCannotOpen = "can't fopen";

struct StbFree {
    void operator()(stbi_uc* pixels) const noexcept { stbi_image_free(pixels); }
};
using StbPixels = std::unique_ptr<stbi_uc, StbFree>;

struct FileClose {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileClose>;

// Opens path for reading only when it is a regular file. Opening a FIFO for reading would wait
// for a writer and a device may never end, so those are refused before anything is read; the
// check is made on the opened descriptor, so the file cannot be swapped in between.
File openRegularFile(const std::string& path) {
#ifdef _WIN32
    std::error_code ec;
    if (!fs::is_regular_file(fs::u8path(path), ec)) {
        return nullptr;
    }
    return File(std::fopen(path.c_str(), "rb"));
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        ::close(fd);
    }
    return File(file);
#endif
}

struct Decoded {
    StbPixels pixels;
    int width = 0;
    int height = 0;
    int channelsInFile = 0;
};

Decoded decode(const std::string& path, int desiredChannels) {
    File file = openRegularFile(path);
    if (!file) {
        throw STBIException(kCannotOpen);
    }
    Decoded decoded;
    decoded.pixels.reset(stbi_load_from_file(file.get(), &decoded.width, &decoded.height,
                                             &decoded.channelsInFile, desiredChannels));
    if (!decoded.pixels) {
        // The reason is kept per thread by the stb we build with, and read right after the call.
        const char* reason = stbi_failure_reason();
        throw STBIException(reason != nullptr ? reason : "");
    }
    return decoded;
}

[[noreturn]] void failWrite(const std::string& path) {
    throw IOError("Failed to write the image to " + path);
}

void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// A name for the new file beside the target that no other writer picks at the same moment.
fs::path scratchNameFor(const fs::path& target, unsigned attempt) {
    static std::atomic<unsigned> counter{0};
    const auto stamp = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%llx-%x-%x.part", stamp, counter++, attempt);
    std::string leaf = ".";
    leaf += target.filename().string();
    leaf += suffix;
    return target.parent_path() / leaf;
}

// Creates a file that did not exist before (the x mode), for writing.
File createNewFile(const fs::path& name) {
#ifdef _WIN32
    return File(::_wfopen(name.c_str(), L"wbx"));
#else
    return File(std::fopen(name.c_str(), "wbx"));
#endif
}

// Puts bytes into the file at path, replacing what is there only when all of them are on disk.
void writeReplacing(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const fs::path target(path);
    if (path.empty() || target.filename().empty()) {
        failWrite(path);
    }
    std::error_code ec;
    const fs::file_status existing = fs::symlink_status(target, ec);
    // Only a regular file or a link is replaced; a directory, a device or a pipe stays as it is.
    if (fs::exists(existing) && !fs::is_regular_file(existing) && !fs::is_symlink(existing)) {
        failWrite(path);
    }

    fs::path scratch;
    File file;
    for (unsigned attempt = 0; attempt < 16 && !file; ++attempt) {
        scratch = scratchNameFor(target, attempt);
        file = createNewFile(scratch);
        if (!file && errno != EEXIST) {
            break;
        }
    }
    if (!file) {
        failWrite(path);
    }
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    written = std::fflush(file.get()) == 0 && written;
    // A full disk or a file-size limit may only show when the last buffer goes out on close.
    written = std::fclose(file.release()) == 0 && written;
    if (written) {
        fs::rename(scratch, target, ec);
        written = !ec;
    }
    if (!written) {
        fs::remove(scratch, ec);
        failWrite(path);
    }
}

}  // namespace

DecodedBytes load(const std::string& path, int desiredChannels) {
    Decoded decoded = decode(path, desiredChannels);
    const int channels = desiredChannels > 0 ? desiredChannels : decoded.channelsInFile;
    const std::int32_t count = checkedByteCount(decoded.width, decoded.height, channels);
    if (count == 0) {
        throw IndexError(kEmptyContainerMessage);
    }
    DecodedBytes result;
    result.width = decoded.width;
    result.height = decoded.height;
    result.channelsInFile = decoded.channelsInFile;
    result.bytes.assign(decoded.pixels.get(), decoded.pixels.get() + count);
    return result;
}

Image loadImage(const std::string& path) {
    // The same steps as load(path, 4) followed by a copy into the image, except that the image
    // takes over the decoder's block instead of copying it: the bytes are laid out alike.
    Decoded decoded = decode(path, 4);
    const std::int32_t count = checkedByteCount(decoded.width, decoded.height, 4);
    if (count == 0) {
        throw IndexError(kEmptyContainerMessage);
    }
    Image image;
    image.width = decoded.width;
    image.height = decoded.height;
    image.data = PixelBuffer::adopt(decoded.pixels.release(), static_cast<std::size_t>(count) / 4,
                                    [](void* pixels) { stbi_image_free(pixels); });
    return image;
}

void saveJPG(const Image& image, const std::string& path, int quality) {
    if (image.data.empty()) {
        throw IndexError(kEmptyContainerMessage);
    }
    // stb would write larger sizes cut to 16 bits, a corrupt file that it reports as written.
    if (path.empty() || image.width > kMaxJpegSide || image.height > kMaxJpegSide) {
        failWrite(path);
    }
    std::vector<std::uint8_t> encoded;
    encoded.reserve(image.byteCount() / 8);
    if (stbi_write_jpg_to_func(appendBytes, &encoded, image.width, image.height, 4, image.bytes(),
                               quality) != 1) {
        failWrite(path);
    }
    writeReplacing(path, encoded);
}

void savePNG(const Image& image, const std::string& path) {
    if (image.data.empty()) {
        throw IndexError(kEmptyContainerMessage);
    }
    if (path.empty()) {
        failWrite(path);
    }
    std::vector<std::uint8_t> rgb(image.data.size() * 3);
    for (std::size_t k = 0; k < image.data.size(); ++k) {
        std::memcpy(&rgb[3 * k], image.data[k].data(), 3);
    }
    std::vector<std::uint8_t> encoded;
    if (stbi_write_png_to_func(appendBytes, &encoded, image.width, image.height, 3, rgb.data(),
                               image.width * 3) != 1) {
        failWrite(path);
    }
    writeReplacing(path, encoded);
}

}  // namespace duoglance
