// Helpers the tests share: a temporary folder per test and small image fixtures written with
// stb's encoders (the program writes JPEG with stb's bytes, PNG with an encoder of its own).
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "images/image.hpp"

namespace duoglance::test {

// A fresh folder under the system's temporary folder, removed with everything in it at the end
// of the scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }
    // path() / name, as text.
    std::string file(const std::string& name) const;

private:
    std::filesystem::path path_;
};

// File names as users give them, each with an image extension: spaces, accents, Cyrillic, CJK
// and emoji (past U+FFFF, so a surrogate pair in UTF-16). Every test that takes names from here
// runs on each system, where they reach the file system as UTF-8 or as UTF-16.
inline const std::vector<std::string> kUnusualNames = {
    "café crème.png", "Ünïcödé façade.png", "фото.png", "写真 二.png", "📷 snapshot 🎨.png",
};

// An image of the given size whose every pixel is fill.
Image uniformImage(std::int32_t width, std::int32_t height, Pixel fill);
// An image of the given size with pseudo-random bytes from seed.
Image randomImage(std::int32_t width, std::int32_t height, std::uint32_t seed);

// Writes the image as an RGBA PNG (all four channels), or with the given channel count
// (1 grey, 2 grey + alpha, 3 RGB, 4 RGBA) taking the first channels of each pixel.
void writePng(const std::string& path, const Image& image, int channels = 4);
void writeJpg(const std::string& path, const Image& image, int quality = 95);
void writeBmp(const std::string& path, const Image& image);
void writeTga(const std::string& path, const Image& image);
void writeText(const std::string& path, const std::string& text);

// A PNG of the image with a chunk of the given four-byte type (and no data) right after its
// header: a type whose first byte has bit 5 clear is critical, and the decoder refuses it with
// "TYPE PNG chunk not known", the type's bytes copied raw into the text.
void writePngWithChunk(const std::string& path, const Image& image, const std::string& type);
// Decompression bombs: a few hundred bytes that declare a huge image. A JPEG (three components,
// one scan that ends at once) and an uncompressed 24-bit TGA header without pixels.
void writeJpgDeclaring(const std::string& path, std::uint16_t width, std::uint16_t height);
void writeTgaDeclaring(const std::string& path, std::uint16_t width, std::uint16_t height);

std::vector<std::uint8_t> readBytes(const std::string& path);

// The names in a folder, sorted: to see that a refusal or a failed write left nothing behind.
std::vector<std::string> listing(const std::filesystem::path& dir);

// The message of a status line " MESSAGE - HH:MM:SS"; a test failure when the line has another
// shape.
std::string statusMessage(const std::string& line);

}  // namespace duoglance::test
