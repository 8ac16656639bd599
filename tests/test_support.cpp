/*
 * Gives tests their scratch folders, their input images and ways to read results back. Image
 * writers encode into a string in memory, and the bytes then go to disk through one text writer,
 * which throws when it fails so that a test does not run on a missing fixture. The variants with
 * an odd chunk or a false size start from a plain fixture or a bare header and change single
 * bytes. Reading, listing and parsing helpers serve the assertions afterwards.
 */
#include "tests/test_support.hpp"

#include <stb_image_write.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <stdexcept>

#include "images/native_path.hpp"
#include "tests/test_system.hpp"

namespace duoglance::test {

namespace fs = std::filesystem;

namespace {

// A name no other folder of this process or of another test program running alongside has.
fs::path uniqueTempPath() {
    static std::atomic<int> counter{0};
    return fs::temp_directory_path() /
           ("duoglance-test-" + std::to_string(processId()) + "-" + std::to_string(counter++));
}

}  // namespace

TempDir::TempDir() : path_(uniqueTempPath()) {
    // Process ids are reused, so a folder left by an earlier run may have this name; clearing it
    // first makes the test start empty.
    fs::remove_all(path_);
    fs::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, since an exception leaving a
    // destructor would end the whole test program. A folder that cannot be deleted stays behind.
    fs::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const {
    return pathText(path_ / nativePath(name));
}

Image uniformImage(std::int32_t width, std::int32_t height, Pixel fill) {
    Image image = initImage(width, height);
    for (Pixel& p : image.data) {
        p = fill;
    }
    return image;
}

// The standard fixes the output of mt19937, so a seed gives the same pixels on every platform. One
// draw fills one pixel, low byte first: 0x04030201 becomes {1, 2, 3, 4}. Alpha is random too.
Image randomImage(std::int32_t width, std::int32_t height, std::uint32_t seed) {
    Image image = initImage(width, height);
    std::mt19937 random(seed);
    for (Pixel& p : image.data) {
        const std::uint32_t bits = random();
        p = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
             static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
    }
    return image;
}

namespace {

// Keeps the first channels of a pixel and drops the rest: with 3, {10, 20, 30, 40} yields 10, 20,
// 30. Rows are packed without padding, which is why writePng passes width * channels as its
// stride.
std::vector<std::uint8_t> channelsOf(const Image& image, int channels) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(image.data.size() * static_cast<std::size_t>(channels));
    for (const Pixel& p : image.data) {
        bytes.insert(bytes.end(), p.begin(), p.begin() + channels);
    }
    return bytes;
}

// The fixtures are encoded in memory and written by name here, so that the names reach the
// file system as the program's own do (native_path.hpp), not as stb would pass them.
void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::string*>(context);
    // stb may hand over one file in several pieces, so this has to append, not assign.
    out->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// Callers pass the encoding call and the string it fills in the same argument list. This works
// because bytes is a reference, read only after all arguments are evaluated; taken by value, it
// could be copied while still empty.
void check(int encoded, const std::string& path, const std::string& bytes) {
    if (encoded == 0) {
        throw std::runtime_error("test fixture not encoded: " + path);
    }
    writeText(path, bytes);
}

}  // namespace

void writePng(const std::string& path, const Image& image, int channels) {
    const auto bytes = channelsOf(image, channels);
    std::string encoded;
    check(stbi_write_png_to_func(appendBytes, &encoded, image.width, image.height, channels,
                                 bytes.data(), image.width * channels),
          path, encoded);
}

void writeJpg(const std::string& path, const Image& image, int quality) {
    std::string encoded;
    check(stbi_write_jpg_to_func(appendBytes, &encoded, image.width, image.height, 4, image.bytes(),
                                 quality),
          path, encoded);
}

void writeBmp(const std::string& path, const Image& image) {
    std::string encoded;
    check(
        stbi_write_bmp_to_func(appendBytes, &encoded, image.width, image.height, 4, image.bytes()),
        path, encoded);
}

void writeTga(const std::string& path, const Image& image) {
    std::string encoded;
    check(
        stbi_write_tga_to_func(appendBytes, &encoded, image.width, image.height, 4, image.bytes()),
        path, encoded);
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(nativePath(path), std::ios::binary);
    out << text;
    // Also catches a failed open, because writing to an unopened stream sets its error state.
    if (!out) {
        throw std::runtime_error("test fixture not written: " + path);
    }
}

// The type needs at least four characters; only the first four are used.
void writePngWithChunk(const std::string& path, const Image& image, const std::string& type) {
    writePng(path, image);
    std::vector<std::uint8_t> bytes = readBytes(path);
    // signature (8) + IHDR's length, type, 13 bytes of data and CRC (25); the CRC of the new
    // chunk is not checked by the decoder and left 0
    constexpr std::size_t kAfterHeader = 33;
    // These four zeros are the chunk's length: it carries no data and takes 12 bytes in all.
    std::vector<std::uint8_t> chunk(4, 0);
    chunk.insert(chunk.end(), type.begin(), type.begin() + 4);
    chunk.insert(chunk.end(), 4, 0);
    bytes.insert(bytes.begin() + kAfterHeader, chunk.begin(), chunk.end());
    writeText(path, std::string(bytes.begin(), bytes.end()));
}

// Only the declared size changes; the compressed data still holds 8x8 pixels. JPEG stores the high
// byte first, so a height of 300 is written as 1, 44.
void writeJpgDeclaring(const std::string& path, std::uint16_t width, std::uint16_t height) {
    writeJpg(path, uniformImage(8, 8, {128, 128, 128, 255}));
    std::vector<std::uint8_t> bytes = readBytes(path);
    for (std::size_t at = 0; at + 9 < bytes.size(); ++at) {
        if (bytes[at] == 0xFF && bytes[at + 1] == 0xC0) {  // start of frame: length, precision,
            bytes[at + 5] = static_cast<std::uint8_t>(height >> 8);  // then height and width
            bytes[at + 6] = static_cast<std::uint8_t>(height & 0xFF);
            bytes[at + 7] = static_cast<std::uint8_t>(width >> 8);
            bytes[at + 8] = static_cast<std::uint8_t>(width & 0xFF);
            writeText(path, std::string(bytes.begin(), bytes.end()));
            return;
        }
    }
    throw std::runtime_error("test fixture not written: " + path);
}

// The file ends after its 18-byte header, with no pixel data. TGA stores the low byte first, so a
// width of 300 is written as 44, 1.
void writeTgaDeclaring(const std::string& path, std::uint16_t width, std::uint16_t height) {
    // no image id, no colour map, type 2 (true colour), origin 0, 24 bits per pixel
    std::string header(18, '\0');
    header[2] = 2;
    header[12] = static_cast<char>(width & 0xFF);
    header[13] = static_cast<char>(width >> 8);
    header[14] = static_cast<char>(height & 0xFF);
    header[15] = static_cast<char>(height >> 8);
    header[16] = 24;
    writeText(path, header);
}

// A file that cannot be opened gives an empty vector, not an exception.
std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(nativePath(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(pathText(entry.path().filename()));
    }
    // The order of directory_iterator is unspecified; sorting lets tests compare against a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

// The greedy group runs to the last separator before the time, so " a - b - 12:34:56" gives "a -
// b". A line of another form marks the test as failed but lets it continue with an empty string.
std::string statusMessage(const std::string& line) {
    static const std::regex frame("^ (.*) - [0-2][0-9]:[0-5][0-9]:[0-6][0-9]$");
    std::smatch match;
    if (!std::regex_match(line, match, frame)) {
        ADD_FAILURE() << "not a status line: '" << line << "'";
        return {};
    }
    return match[1];
}

}  // namespace duoglance::test
