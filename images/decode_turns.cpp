#include "images/decode_turns.hpp"

#include <stb_image.h>

#include <mutex>

#include "images/stb_memory.h"

namespace duoglance::detail {

namespace {

std::mutex turn;  // held by the thread whose decode is at its output
thread_local std::size_t awaitedFrom = 0;
thread_local bool holding = false;

void beforeLargeBlock(std::size_t size) {
    if (awaitedFrom != 0 && !holding && size >= awaitedFrom) {
        turn.lock();
        holding = true;
    }
}

// Set before main runs, and so before any decode; stb's allocator calls it from then on.
const bool kHooked = []() noexcept {
    duoglanceStbBeforeLargeBlock = beforeLargeBlock;
    return true;
}();

}  // namespace

OutputTurn::OutputTurn(std::size_t outputBytes) noexcept {
    (void)kHooked;
    awaitedFrom = outputBytes;
}

OutputTurn::~OutputTurn() {
    if (holding) {
        holding = false;
        turn.unlock();
    }
    awaitedFrom = 0;
}

std::size_t jpegOutputBytes(std::FILE* file, int desiredChannels) {
    // stb takes a file for a JPEG when no format it tests before does, and it starts with the
    // start-of-image marker; none of those formats starts so.
    const long at = std::ftell(file);
    unsigned char start[2] = {};
    const bool jpeg = std::fread(start, 1, 2, file) == 2 && start[0] == 0xFF && start[1] == 0xD8;
    (void)std::fseek(file, at, SEEK_SET);  // back where it was read from, a regular file
    int width = 0;
    int height = 0;
    int channels = 0;
    if (!jpeg || stbi_info_from_file(file, &width, &height, &channels) == 0) {
        return 0;
    }
    const int output = desiredChannels > 0 ? desiredChannels : channels;
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
           static_cast<std::size_t>(output);
}

}  // namespace duoglance::detail
