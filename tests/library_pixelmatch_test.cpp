// duoglance_pixelmatch of the C library: every bad call is refused with the usage status and a
// text, writing nothing; the threads share the rows without changing the count or the picture.
// Its equality with the JavaScript matcher itself is tests/node/pixelmatch_oracle_test.js's.
#include <gtest/gtest.h>

#include <duoglance/duoglance.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

struct Call {
    const char* name;
    const std::uint8_t* first;
    const std::uint8_t* second;
    std::size_t size;
    std::uint32_t width;
    std::uint32_t height;
    double threshold;
    double alpha;
    bool withOptions;
    bool withCount;
};

TEST(LibraryPixelmatch, RefusesBadCallsWritingNothing) {
    const std::vector<std::uint8_t> a(16, 10);
    const std::vector<std::uint8_t> b(16, 200);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Call calls[] = {
        {"null first", nullptr, b.data(), 16, 2, 2, 0.1, 0.1, true, true},
        {"null second", a.data(), nullptr, 16, 2, 2, 0.1, 0.1, true, true},
        {"null options", a.data(), b.data(), 16, 2, 2, 0.1, 0.1, false, true},
        {"null count", a.data(), b.data(), 16, 2, 2, 0.1, 0.1, true, false},
        {"short buffer", a.data(), b.data(), 15, 2, 2, 0.1, 0.1, true, true},
        {"size of another image", a.data(), b.data(), 16, 4, 2, 0.1, 0.1, true, true},
        {"zero width", a.data(), b.data(), 16, 0, 2, 0.1, 0.1, true, true},
        {"width overflowing", a.data(), b.data(), 16, 0x80000000U, 2, 0.1, 0.1, true, true},
        {"NaN threshold", a.data(), b.data(), 16, 2, 2, nan, 0.1, true, true},
        {"infinite alpha", a.data(), b.data(), 16, 2, 2, 0.1, inf, true, true},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.name);
        duoglance_pixelmatch_options options{};
        duoglance_pixelmatch_defaults(&options);
        options.threshold = call.threshold;
        options.alpha = call.alpha;
        std::vector<std::uint8_t> output(16, 7);
        std::uint64_t count = 99;
        duoglance_error* error = nullptr;
        EXPECT_EQ(
            duoglance_pixelmatch(call.first, call.second, output.data(), call.size, call.width,
                                 call.height, call.withOptions ? &options : nullptr,
                                 call.withCount ? &count : nullptr, &error),
            DUOGLANCE_ERROR_USAGE);
        EXPECT_EQ(duoglance_error_status(error), DUOGLANCE_ERROR_USAGE);
        EXPECT_STRNE(duoglance_error_text(error), "");
        EXPECT_EQ(output, std::vector<std::uint8_t>(16, 7));
        EXPECT_EQ(count, 99U);
        duoglance_error_free(error);
    }
}

// A tall image is shared among threads by rows; a one-row strip of each row gives that row's
// count alone, so the sum of the rows' counts must be the whole image's. Anti-aliasing is left in
// (includeAA), since it looks across rows, and the pixels are opaque.
TEST(LibraryPixelmatch, ThreadsShareTheRowsWithoutChangingTheResult) {
    const std::uint32_t width = 257;
    const std::uint32_t height = 2053;
    std::vector<std::uint8_t> a(4ULL * width * height);
    std::vector<std::uint8_t> b(a.size());
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < a.size(); ++i) {
        state = state * 1103515245U + 12345U;
        a[i] = static_cast<std::uint8_t>(state >> 24);
        b[i] = (state >> 8) % 5 == 0 ? static_cast<std::uint8_t>(state >> 16) : a[i];
        if (i % 4 == 3) {
            a[i] = b[i] = 255;  // opaque: the backdrop of a transparent pixel is by its offset
        }
    }
    duoglance_pixelmatch_options options{};
    duoglance_pixelmatch_defaults(&options);
    options.include_aa = 1;
    std::vector<std::uint8_t> whole(a.size());
    std::uint64_t total = 0;
    ASSERT_EQ(duoglance_pixelmatch(a.data(), b.data(), whole.data(), a.size(), width, height,
                                   &options, &total, nullptr),
              DUOGLANCE_OK);
    std::uint64_t sum = 0;
    std::vector<std::uint8_t> rows(a.size());
    const std::size_t row = 4ULL * width;
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint64_t count = 0;
        ASSERT_EQ(
            duoglance_pixelmatch(a.data() + y * row, b.data() + y * row, rows.data() + y * row, row,
                                 width, 1, &options, &count, nullptr),
            DUOGLANCE_OK);
        sum += count;
    }
    EXPECT_GT(total, 0U);
    EXPECT_EQ(sum, total);
    EXPECT_EQ(rows, whole);
}

}  // namespace
