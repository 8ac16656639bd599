// Writes the image pairs that bench/peers.sh times against other diff tools, and prints one line
// per pair (name, first, second, separated by tabs) so that the script never has to know the
// file names.
#include <cstdint>
#include <exception>
#include <iostream>
#include <string>

#include "bench/bench_images.hpp"

namespace {

using duoglance::bench::Scene;

struct PairKind {
    const char* name;
    Scene scene;
    std::int32_t width;
    std::int32_t height;
    bool jpeg;
};

// The sizes people compare most (a full-HD and a 4K screen) in both kinds of content, since
// flat screenshots and noisy photos stress decoders and encoders very differently; the JPEG
// pairs cover the lossy path, which some tools cannot read, up to an 8K screen, where the time
// around the decoder shows most.
constexpr PairKind kPairs[] = {
    {"screen-1080p", Scene::screenshot, 1920, 1080, false},
    {"photo-1080p", Scene::photo, 1920, 1080, false},
    {"screen-4k", Scene::screenshot, 3840, 2160, false},
    {"photo-4k", Scene::photo, 3840, 2160, false},
    {"photo-4k-jpeg", Scene::photo, 3840, 2160, true},
    {"screen-4k-jpeg", Scene::screenshot, 3840, 2160, true},
    {"photo-8k-jpeg", Scene::photo, 7680, 4320, true},
    {"screen-8k-jpeg", Scene::screenshot, 7680, 4320, true},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
        std::cerr << "Usage: make_pairs DIR\n"
                     "Writes the benchmark's image pairs into DIR, the same bytes every time,\n"
                     "and prints NAME<TAB>FIRST<TAB>SECOND for each.\n";
        return argc == 2 ? 0 : 2;
    }
    try {
        for (const PairKind& kind : kPairs) {
            const auto files = duoglance::bench::writePair(kind.scene, kind.width, kind.height,
                                                           kind.jpeg, argv[1]);
            std::cout << kind.name << '\t' << files.first << '\t' << files.second << '\n';
        }
    } catch (const std::exception& error) {
        std::cerr << "make_pairs: " << error.what() << '\n';
        return 2;
    }
    return 0;
}
