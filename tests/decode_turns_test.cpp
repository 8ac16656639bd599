// Two decodes at once take turns at their output: the second thread's large block waits for
// the first thread's turn to end, and each decode still gives its own pixels.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "images/decode_turns.hpp"
#include "images/image_file.hpp"
#include "images/stb_memory.h"
#include "tests/test_support.hpp"

namespace duoglance {
namespace {

constexpr std::size_t kOutput = std::size_t{8} << 20;

TEST(decode_turns, a_second_output_waits_for_the_first_turn_to_end) {
    std::atomic<bool> firstHolds{false};
    std::atomic<bool> secondAllocated{false};
    std::atomic<bool> release{false};
    std::thread first([&] {
        const detail::OutputTurn turn(kOutput);
        void* block = duoglanceStbMalloc(kOutput);
        firstHolds = true;
        while (!release) {
            std::this_thread::yield();
        }
        duoglanceStbFree(block);
    });
    while (!firstHolds) {
        std::this_thread::yield();
    }
    std::thread second([&] {
        const detail::OutputTurn turn(kOutput);
        void* small = duoglanceStbMalloc(kOutput / 4);  // a plane: no turn needed
        void* block = duoglanceStbMalloc(kOutput);
        secondAllocated = true;
        duoglanceStbFree(block);
        duoglanceStbFree(small);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(secondAllocated);
    release = true;
    first.join();
    second.join();
    EXPECT_TRUE(secondAllocated);
}

TEST(decode_turns, jpeg_pairs_decode_at_once_to_their_own_pixels) {
    const test::TempDir dir;
    const Image a = test::randomImage(1100, 1000, 1);  // outputs over 4 MiB take turns
    const Image b = test::randomImage(1100, 1000, 2);
    test::writeJpg(dir.file("a.jpg"), a, 90);
    test::writeJpg(dir.file("b.jpg"), b, 95);
    const Image alone = loadImage(dir.file("a.jpg"));
    Image together;
    std::thread other([&] { together = loadImage(dir.file("b.jpg")); });
    const Image first = loadImage(dir.file("a.jpg"));
    other.join();
    EXPECT_EQ(first, alone);
    EXPECT_EQ(together, loadImage(dir.file("b.jpg")));
}

}  // namespace
}  // namespace duoglance
