// The PNG encoder on the difference pictures of the 3840 x 2160 bench pairs (abs style), into
// memory: on one thread and on several, against stb_image_write at its default settings, the
// encoder the program used before its own. Counters: the file's bytes.
#include <benchmark/benchmark.h>
#include <stb_image_write.h>

#include <cstdint>
#include <vector>

#include "bench/bench_images.hpp"
#include "engine/difference.hpp"
#include "images/image_file.hpp"
#include "images/png_writer.hpp"

namespace {

using duoglance::Image;
using duoglance::bench::Scene;

const Image& differenceOf(Scene scene) {
    static const auto make = [](Scene which) {
        const auto& files = duoglance::bench::pairFiles(which, 3840, 2160);
        return duoglance::diffImage(duoglance::loadImage(files.first),
                                    duoglance::loadImage(files.second));
    };
    static const Image screenshot = make(Scene::screenshot);
    static const Image photo = make(Scene::photo);
    return scene == Scene::screenshot ? screenshot : photo;
}

// state.range(0): the scene (0 screenshot, 1 photo); range(1): threads (0: as the program
// chooses, eight on a machine of as many cores).
void BM_encodePng(benchmark::State& state) {
    const Image& image = differenceOf(state.range(0) == 0 ? Scene::screenshot : Scene::photo);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<std::uint8_t> file = duoglance::detail::encodePngBytes(
            image.bytes(), image.width, image.height, duoglance::detail::PngChannels::rgb,
            static_cast<int>(state.range(1)));
        bytes = file.size();
        benchmark::DoNotOptimize(file.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_encodePng)
    ->ArgsProduct({{0, 1}, {1, 4, 8, 12, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_stbWritePng(benchmark::State& state) {
    const Image& image = differenceOf(state.range(0) == 0 ? Scene::screenshot : Scene::photo);
    std::vector<std::uint8_t> rgb(image.data.size() * 3);
    for (std::size_t k = 0; k < image.data.size(); ++k) {
        for (int c = 0; c < 3; ++c) {
            rgb[3 * k + static_cast<std::size_t>(c)] = image.data[k][static_cast<std::size_t>(c)];
        }
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::vector<std::uint8_t> file;
        stbi_write_png_to_func(
            [](void* context, void* data, int size) {
                auto* out = static_cast<std::vector<std::uint8_t>*>(context);
                out->insert(out->end(), static_cast<std::uint8_t*>(data),
                            static_cast<std::uint8_t*>(data) + size);
            },
            &file, image.width, image.height, 3, rgb.data(), image.width * 3);
        bytes = file.size();
        benchmark::DoNotOptimize(file.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_stbWritePng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
