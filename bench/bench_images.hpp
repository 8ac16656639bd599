// Deterministic image pairs for the whole-run benchmarks, written once per process into a
// temporary folder.
#pragma once

#include <cstdint>
#include <string>

namespace duoglance::bench {

enum class Scene {
    photo,       // smooth gradients and fine noise: most of a camera picture's entropy
    screenshot,  // flat areas, hard edges and text-like strokes
    // the photo, its second image graded brighter and warmer with a grain of its own: every
    // pixel changed at the default threshold, the anti-aliasing test's worst case
    regradedPhoto,
    noise,  // every channel random, the second from another seed: every pixel differs
};

struct PairFiles {
    std::string first;
    std::string second;  // the first with a few changed regions (regraded: changed everywhere)
};

// The pair at width x height, written as PNG (or JPEG, quality 90, when jpeg is true).
const PairFiles& pairFiles(Scene scene, std::int32_t width, std::int32_t height, bool jpeg = false);

// The same pair written into dir (created when missing) as STEM-a.EXT and STEM-b.EXT, STEM being
// photo-WxH, regraded-WxH, screen-WxH or noise-WxH; the bytes depend on nothing but the
// arguments, so that runs on other machines or days compare the same files.
PairFiles writePair(Scene scene, std::int32_t width, std::int32_t height, bool jpeg,
                    const std::string& dir);

// What a pair of writePair may differ in besides its scene and size.
struct PairShape {
    Scene scene = Scene::photo;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool jpeg = false;
    bool identical = false;  // the second the same bytes as the first (STEM ends in -same)
    // The second drawn at this size instead of the first's (STEM ends in -vs-WxH); 0 is the
    // first's size.
    std::int32_t secondWidth = 0;
    std::int32_t secondHeight = 0;
};
PairFiles writePair(const PairShape& shape, const std::string& dir);

}  // namespace duoglance::bench
