/*
 * Uses stb to decode two files to four channels each, then either writes their per-byte absolute
 * difference as a JPEG or just frees the pixels.
 */
#include "bench/stb_baseline.hpp"

#include <stb_image.h>
#include <stb_image_write.h>

#include <cstdlib>
#include <vector>

namespace duoglance::bench {

bool runStbAlone(const std::string& first, const std::string& second, const std::string& output) {
    int w = 0, h = 0, n = 0, w2 = 0, h2 = 0;
    stbi_uc* a = stbi_load(first.c_str(), &w, &h, &n, 4);
    stbi_uc* b = stbi_load(second.c_str(), &w2, &h2, &n, 4);
    // The loop below indexes b by a's size, so pairs of unequal size return false with nothing
    // written.
    bool done = a != nullptr && b != nullptr && w == w2 && h == h2;
    if (done) {
        std::vector<stbi_uc> difference(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) *
                                        4);
        for (std::size_t k = 0; k < difference.size(); ++k) {
            // As int the subtraction may go negative before abs: 10 against 250 gives 240.
            difference[k] = static_cast<stbi_uc>(std::abs(int(a[k]) - int(b[k])));
        }
        done = stbi_write_jpg(output.c_str(), w, h, 4, difference.data(), 95) == 1;
    }
    stbi_image_free(a);
    stbi_image_free(b);
    return done;
}

bool decodeWithStb(const std::string& first, const std::string& second) {
    bool done = true;
    for (const std::string* path : {&first, &second}) {
        int w = 0, h = 0, n = 0;
        stbi_uc* pixels = stbi_load(path->c_str(), &w, &h, &n, 4);
        // The second file is still decoded after the first fails.
        done = done && pixels != nullptr;
        stbi_image_free(pixels);
    }
    return done;
}

}  // namespace duoglance::bench
