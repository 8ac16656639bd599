// Writes the image pairs that bench/peers.sh times against other diff tools, and prints one line
// per pair (name, first, second, separated by tabs) so that the script never has to know the
// file names. Without --all only the first five, which other scripts compare one by one.
#include <cstdint>
#include <exception>
#include <iostream>
#include <iterator>
#include <string>

#include "bench/bench_images.hpp"

namespace {

using duoglance::bench::PairShape;
using duoglance::bench::Scene;

struct PairKind {
    const char* name;
    PairShape shape;
};

// The sizes people compare most (a full-HD and a 4K screen) in both kinds of content, since
// flat screenshots and noisy photos stress decoders and encoders very differently; the JPEG
// pairs cover the lossy path, which some tools cannot read, up to an 8K screen, where the time
// around the decoder shows most.
constexpr PairKind kPairs[] = {
    {"screen-1080p", {Scene::screenshot, 1920, 1080}},
    {"photo-1080p", {Scene::photo, 1920, 1080}},
    {"screen-4k", {Scene::screenshot, 3840, 2160}},
    {"photo-4k", {Scene::photo, 3840, 2160}},
    {"photo-4k-jpeg", {Scene::photo, 3840, 2160, true}},
};

// The rest of --all: the other JPEG pairs of both sizes and scenes; byte-identical files (most
// pairs of a suite), where a tool may stop at the bytes; two images of unrelated noise, where
// every pixel differs and every per-pixel test runs; a second of another size, which is
// resampled or refused; 8K (and both kinds of it as JPEG), where a tool's memory shows; and a photo regraded brighter and
// warmer with a grain of its own, which differs in every pixel but keeps the edges of the first,
// the most work for the anti-aliasing test.
constexpr PairKind kMorePairs[] = {
    {"screen-1080p-jpeg", {Scene::screenshot, 1920, 1080, true}},
    {"photo-1080p-jpeg", {Scene::photo, 1920, 1080, true}},
    {"screen-4k-jpeg", {Scene::screenshot, 3840, 2160, true}},
    {"screen-4k-same", {Scene::screenshot, 3840, 2160, false, true}},
    {"photo-4k-same", {Scene::photo, 3840, 2160, false, true}},
    {"noise-4k", {Scene::noise, 3840, 2160}},
    {"photo-4k-vs-1440p", {Scene::photo, 3840, 2160, false, false, 2560, 1440}},
    {"screen-8k", {Scene::screenshot, 7680, 4320}},
    {"photo-8k-jpeg", {Scene::photo, 7680, 4320, true}},
    {"screen-8k-jpeg", {Scene::screenshot, 7680, 4320, true}},
    {"photo-4k-regraded", {Scene::regradedPhoto, 3840, 2160}},
};

void writeKinds(const PairKind* begin, const PairKind* end, const char* dir) {
    for (const PairKind* kind = begin; kind != end; ++kind) {
        const auto files = duoglance::bench::writePair(kind->shape, dir);
        std::cout << kind->name << '\t' << files.first << '\t' << files.second << '\n';
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool all = argc == 3 && std::string(argv[1]) == "--all";
    const bool help =
        argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h");
    // A lone option is not a folder: "make_pairs --all" must not write into ./--all.
    const bool option = argc == 2 && !help && argv[1][0] == '-';
    if ((argc != 2 && !all) || help || option) {
        std::cerr << "Usage: make_pairs [--all] DIR\n"
                     "Writes the benchmark's image pairs into DIR, the same bytes every time,\n"
                     "and prints NAME<TAB>FIRST<TAB>SECOND for each: five pairs, or with --all\n"
                     "sixteen (the five first).\n";
        return help ? 0 : 2;
    }
    const char* dir = argv[argc - 1];
    try {
        writeKinds(std::begin(kPairs), std::end(kPairs), dir);
        if (all) {
            writeKinds(std::begin(kMorePairs), std::end(kMorePairs), dir);
        }
    } catch (const std::exception& error) {
        std::cerr << "make_pairs: " << error.what() << '\n';
        return 2;
    }
    return 0;
}
