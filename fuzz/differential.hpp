// The two differential checks, shared by their fuzz targets and the regression test that replays
// the corpora: each gives a description of what differs from stb, or nothing.
//
// - PNG: loadImage against stb_image on the same file: the same pixels, or a refusal with the
//   same text. loadImage takes the fast path wherever it can, and stb every other file.
// - JPEG: our encoder against stb_image_write on one picture: the same bytes, on one thread and
//   on several.
// - JPEG bands: stb's decode with its last step in bands on threads against stb_image on the same
//   file: the same pixels, or a failure with the same text.
#pragma once

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "images/error.hpp"
#include "images/image_file.hpp"
#include "images/jpeg_bands.hpp"
#include "images/jpeg_writer.hpp"
#include "images/stb_guards.hpp"

namespace duoglance::fuzz {

namespace differential_detail {

struct Outcome {
    bool decoded = false;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    std::string refusal;

    std::string describe() const {
        return decoded ? std::to_string(width) + "x" + std::to_string(height) + " pixels"
                       : "refused: '" + refusal + "'";
    }
};

inline Outcome stbOutcome(const std::string& path) {
    Outcome outcome;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        outcome.refusal = "can't fopen";
        return outcome;
    }
    int channels = 0;
    stbi_uc* pixels = stbi_load_from_file(file, &outcome.width, &outcome.height, &channels, 4);
    (void)std::fclose(file);  // read only: nothing to lose
    if (pixels == nullptr) {
        // The program names the failures stb leaves without a text.
        const char* reason = stbi_failure_reason();
        outcome.refusal = reason != nullptr && *reason != '\0' ? reason : kNamelessDecodeFailure;
        return outcome;
    }
    outcome.decoded = true;
    outcome.pixels.assign(pixels, pixels + static_cast<std::size_t>(outcome.width) *
                                               static_cast<std::size_t>(outcome.height) * 4);
    stbi_image_free(pixels);
    return outcome;
}

inline Outcome programOutcome(const std::string& path) {
    Outcome outcome;
    try {
        const Image image = loadImage(path);
        outcome.decoded = true;
        outcome.width = image.width;
        outcome.height = image.height;
        outcome.pixels.assign(image.bytes(), image.bytes() + image.byteCount());
    } catch (const Error& e) {
        outcome.refusal = e.what();
    }
    return outcome;
}

}  // namespace differential_detail

// What loadImage gives for the PNG file at path that stb does not; nothing when they agree.
// Only for files that stb reads as PNG: its other decoders have faults of their own, which
// loadImage guards against.
inline std::optional<std::string> pngDifference(const std::string& path) {
    const auto ours = differential_detail::programOutcome(path);
    const auto stb = differential_detail::stbOutcome(path);
    if (ours.decoded != stb.decoded || ours.width != stb.width || ours.height != stb.height ||
        ours.refusal != stb.refusal) {
        return "loadImage: " + ours.describe() + ", stb: " + stb.describe();
    }
    // Told decodable without its pixels, a file decodes, to the size told.
    if (const std::optional<ImageHeader> told = decodableHeader(path);
        told && (!ours.decoded || told->width != ours.width || told->height != ours.height)) {
        return "decodableHeader: " + std::to_string(told->width) + "x" +
               std::to_string(told->height) + ", loadImage: " + ours.describe();
    }
    const auto where = std::mismatch(ours.pixels.begin(), ours.pixels.end(), stb.pixels.begin());
    if (where.first != ours.pixels.end()) {
        return "byte " + std::to_string(where.first - ours.pixels.begin()) + " of the pixels is " +
               std::to_string(*where.first) + ", stb's " + std::to_string(*where.second);
    }
    return std::nullopt;
}

// The JPEG target's input: the width less one and the height less one (1 to 256), the quality
// (the byte less 10, so -10 to 245) and the thread count less one (1 to 4), then the pixels,
// four bytes each, repeated to fill the picture (black when there are none).
struct JpegInput {
    int width = 0;
    int height = 0;
    int quality = 0;
    int threads = 0;
    std::vector<std::uint8_t> rgba;
};

inline std::optional<JpegInput> jpegInputOf(std::span<const std::uint8_t> input) {
    if (input.size() < 4) {
        return std::nullopt;
    }
    JpegInput picture{input[0] + 1, input[1] + 1, input[2] - 10, (input[3] & 3) + 1, {}};
    const std::span<const std::uint8_t> bytes = input.subspan(4);
    picture.rgba.resize(static_cast<std::size_t>(picture.width) * picture.height * 4);
    for (std::size_t k = 0; k < picture.rgba.size() && !bytes.empty(); ++k) {
        picture.rgba[k] = bytes[k % bytes.size()];
    }
    return picture;
}

// Where our encoder's bytes leave stb's; nothing when they are the same.
inline std::optional<std::string> jpegDifference(const JpegInput& picture) {
    std::vector<std::uint8_t> expected;
    const auto append = [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<std::uint8_t>*>(context);
        out->insert(out->end(), static_cast<const std::uint8_t*>(data),
                    static_cast<const std::uint8_t*>(data) + size);
    };
    stbi_write_jpg_to_func(append, &expected, picture.width, picture.height, 4, picture.rgba.data(),
                           picture.quality);
    for (const int threads : {1, picture.threads}) {
        const std::vector<std::uint8_t> got = detail::encodeJpeg(
            picture.rgba.data(), picture.width, picture.height, picture.quality, threads);
        if (got != expected) {
            const auto where =
                std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
            return std::to_string(picture.width) + "x" + std::to_string(picture.height) +
                   " at quality " + std::to_string(picture.quality) + " on " +
                   std::to_string(threads) + " thread(s): " + std::to_string(got.size()) +
                   " bytes against stb's " + std::to_string(expected.size()) +
                   ", the first different at " + std::to_string(where.first - got.begin());
        }
    }
    return std::nullopt;
}

// The bands target's input: the helper threads (the byte's low three bits, 0 to 7) and the
// fewest rows of a band less one (its high five bits, 1 to 32), then the file.
struct JpegBandsInput {
    int helpers = 0;
    int rowsPerBand = 1;
    std::span<const std::uint8_t> file;
};

inline std::optional<JpegBandsInput> jpegBandsInputOf(std::span<const std::uint8_t> input) {
    if (input.size() < 3) {
        return std::nullopt;
    }
    return JpegBandsInput{input[0] & 7, (input[0] >> 3) + 1, input.subspan(1)};
}

// Where the decode in bands of the file at path leaves stb's; nothing when they agree, or when
// the program refuses the file before stb sees it (stb_guards.hpp).
inline std::optional<std::string> jpegBandsDifference(const std::string& path, int helpers,
                                                      int rowsPerBand) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return "can't fopen " + path;
    }
    differential_detail::Outcome ours;
    bool taken = false;
    try {
        detail::refuseWhatStbCannotDecode(file, 4);
        if (auto decoded = detail::decodeJpegInBands(file, helpers, rowsPerBand)) {
            taken = true;
            ours.decoded = decoded->pixels != nullptr;
            ours.width = decoded->width;
            ours.height = decoded->height;
            if (ours.decoded) {
                ours.pixels.assign(
                    decoded->pixels.get(),
                    decoded->pixels.get() + static_cast<std::size_t>(ours.width) *
                                                static_cast<std::size_t>(ours.height) * 4);
            } else {
                const char* reason = stbi_failure_reason();
                ours.refusal =
                    reason != nullptr && *reason != '\0' ? reason : kNamelessDecodeFailure;
            }
        }
    } catch (const Error&) {
        (void)std::fclose(file);
        return std::nullopt;  // refused before any decoder reads it
    }
    (void)std::fclose(file);
    const auto stb = differential_detail::stbOutcome(path);
    if (!taken) {
        // Not taken for a JPEG: stb may decode it as another format, never as a JPEG.
        return std::nullopt;
    }
    if (ours.decoded != stb.decoded || ours.width != stb.width || ours.height != stb.height ||
        ours.refusal != stb.refusal) {
        return "in bands: " + ours.describe() + ", stb: " + stb.describe();
    }
    const auto where = std::mismatch(ours.pixels.begin(), ours.pixels.end(), stb.pixels.begin());
    if (where.first != ours.pixels.end()) {
        return "byte " + std::to_string(where.first - ours.pixels.begin()) + " of the pixels is " +
               std::to_string(*where.first) + ", stb's " + std::to_string(*where.second);
    }
    return std::nullopt;
}

}  // namespace duoglance::fuzz
