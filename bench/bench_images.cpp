/*
 * Draws synthetic image pairs pixel by pixel and encodes them to disk through stb_image_write. A
 * first image and its edited counterpart come from the same drawing routine, told apart by a flag
 * that picks the random seed and the changes applied. One entry point writes a pair into a folder
 * the caller names; the other keeps a map of pairs already made in this process and writes into a
 * scratch folder only on a miss.
 */
#include "bench/bench_images.hpp"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <tuple>
#include <vector>

#include <unistd.h>

namespace duoglance::bench {

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> drawScene(Scene scene, std::int32_t width, std::int32_t height,
                                    bool edited) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    // The standard fixes mt19937's sequence for a seed, and the draws are reduced with % rather
    // than a library distribution, whose results may vary by implementation.
    std::mt19937 random(edited ? 2 : 1);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            if (scene == Scene::noise) {
                // One 32-bit draw fills all three channels. The continue skips the edits below, so
                // only the seed separates the two noise images.
                const auto bits = static_cast<std::uint32_t>(random());
                p[0] = static_cast<std::uint8_t>(bits);
                p[1] = static_cast<std::uint8_t>(bits >> 8);
                p[2] = static_cast<std::uint8_t>(bits >> 16);
                continue;
            }
            if (scene == Scene::photo || scene == Scene::regradedPhoto) {
                const double u = x / static_cast<double>(width);
                const double v = y / static_cast<double>(height);
                // One draw per pixel, shared by the three channels: -4 to 4. The cast comes before
                // the subtraction because random() is unsigned.
                const int grain = static_cast<int>(random() % 9) - 4;
                p[0] = static_cast<std::uint8_t>(
                    std::clamp(int(120 + 90 * std::sin(6 * u + 2 * v)) + grain, 0, 255));
                p[1] = static_cast<std::uint8_t>(
                    std::clamp(int(110 + 80 * std::cos(4 * v - 3 * u)) + grain, 0, 255));
                p[2] = static_cast<std::uint8_t>(
                    std::clamp(int(100 + 70 * std::sin(9 * u * v)) + grain, 0, 255));
            } else {
                const bool bar = y < height / 20;
                const bool panel = x < width / 5;
                // Ink covers the first 14 of every 24 rows and 300 of every 400 columns, and there
                // 5 of any 11 neighbouring columns; y * 3 shifts the pattern from row to row.
                const bool text =
                    !bar && (y % 24 < 14) && ((x * 7 + y * 3) % 11 < 5) && x % 400 < 300;
                const std::uint8_t base = bar ? 40 : panel ? 230 : 250;
                p[0] = p[1] = p[2] = text ? 30 : base;
                if (bar) {
                    p[2] = 120;
                }
            }
            // The sums are int and capped before narrowing: a red of 213 gives 261, stored as 255,
            // where a bare cast would wrap to 5.
            if (edited && scene == Scene::regradedPhoto) {
                // Lifted by 41 to 49 in brightness less the grain's 8: a YIQ delta above 550,
                // beyond the default threshold's 352.
                p[0] = static_cast<std::uint8_t>(std::min(p[0] + 48, 255));
                p[1] = static_cast<std::uint8_t>(std::min(p[1] + 40, 255));
                p[2] = static_cast<std::uint8_t>(std::min(p[2] + 30, 255));
            }
            // At 1920x1080 this is x 641 to 959 and y 361 to 539. Inverting red changes every
            // value, as 255 is odd. The screenshot scene draws no random numbers, so this block is
            // its only edit.
            if (edited && x > width / 3 && x < width / 2 && y > height / 3 && y < height / 2) {
                p[0] = static_cast<std::uint8_t>(255 - p[0]);
            }
        }
    }
    return rgb;
}

void writeImage(const std::string& path, const std::vector<std::uint8_t>& rgb, std::int32_t width,
                std::int32_t height, bool jpeg) {
    // Rows are packed without padding, hence a PNG stride of width * 3 bytes. Both writers return
    // 0 on failure.
    const int written = jpeg
                            ? stbi_write_jpg(path.c_str(), width, height, 3, rgb.data(), 90)
                            : stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3);
    if (written == 0) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::string sizeText(std::int32_t width, std::int32_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

PairFiles writePair(Scene scene, std::int32_t width, std::int32_t height, bool jpeg,
                    const std::string& dir) {
    // The remaining PairShape members keep their defaults, so the second image is drawn separately
    // at the first's size.
    return writePair(PairShape{scene, width, height, jpeg}, dir);
}

PairFiles writePair(const PairShape& shape, const std::string& dir) {
    fs::create_directories(dir);
    const char* prefix = shape.scene == Scene::photo           ? "photo-"
                         : shape.scene == Scene::regradedPhoto ? "regraded-"
                         : shape.scene == Scene::screenshot    ? "screen-"
                                                               : "noise-";
    // Both second dimensions must be set; if either is 0, the first image's size is used.
    const bool resized = shape.secondWidth != 0 && shape.secondHeight != 0;
    const std::string stem =
        prefix + sizeText(shape.width, shape.height) + (shape.identical ? "-same" : "") +
        (resized ? "-vs-" + sizeText(shape.secondWidth, shape.secondHeight) : "");
    const char* ext = shape.jpeg ? ".jpg" : ".png";
    const fs::path folder(dir);
    PairFiles files{(folder / (stem + "-a" + ext)).string(),
                    (folder / (stem + "-b" + ext)).string()};
    writeImage(files.first, drawScene(shape.scene, shape.width, shape.height, false), shape.width,
               shape.height, shape.jpeg);
    // The first file must already be written here. Overwriting lets a repeated run reuse the
    // folder, since copy_file otherwise fails on an existing target.
    if (shape.identical) {
        // The encoders are deterministic, but a copy says what is meant: the same bytes.
        fs::copy_file(files.first, files.second, fs::copy_options::overwrite_existing);
        return files;
    }
    // A resized second image is drawn anew, its gradients and edited block following the new size,
    // not cropped or scaled from the first.
    const std::int32_t width = resized ? shape.secondWidth : shape.width;
    const std::int32_t height = resized ? shape.secondHeight : shape.height;
    writeImage(files.second, drawScene(shape.scene, width, height, true), width, height,
               shape.jpeg);
    return files;
}

const PairFiles& pairFiles(Scene scene, std::int32_t width, std::int32_t height, bool jpeg) {
    // Map nodes stay put on insertion, so returned references survive later calls. There is no
    // lock here, so calls must not overlap.
    static std::map<std::tuple<Scene, std::int32_t, std::int32_t, bool>, PairFiles> made;
    const auto key = std::make_tuple(scene, width, height, jpeg);
    if (auto found = made.find(key); found != made.end()) {
        return found->second;
    }
    // One folder per process, removed with everything in it when the process ends.
    static const struct Scratch {
        fs::path dir = fs::temp_directory_path() / ("duoglance-bench-" + std::to_string(getpid()));
        ~Scratch() {
            // The error_code overload keeps a failed removal from throwing out of the destructor.
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } scratch;
    // writePair runs before the insertion, so if it throws, no entry is left and a later call
    // tries again.
    return made.emplace(key, writePair(scene, width, height, jpeg, scratch.dir.string()))
        .first->second;
}

}  // namespace duoglance::bench
