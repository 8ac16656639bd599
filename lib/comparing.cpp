#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "cli/compare_pair.hpp"
#include "cli/result_output.hpp"
#include "cli/trouble.hpp"
#include "front/decode_pair.hpp"
#include "front/run_texts.hpp"
#include "lib/handles.hpp"

namespace duoglance {

namespace {

// The decoding's failure as the command line words it; memory running out is reported as such,
// everything else as the input's.
[[noreturn]] void throwDecodeFailure(const std::string& path, const std::exception_ptr& error) {
    const duoglance_status status =
        kindOf(error) == ErrorKind::memory ? DUOGLANCE_ERROR_OUT_OF_MEMORY : DUOGLANCE_ERROR_INPUT;
    throw ApiFailure(status, loadFailureText(path, reportOf(error).message));
}

// The difference format of options: without a file, the picture kept is what a .png would hold.
DifferenceFormat formatOf(const duoglance_options& options) {
    const std::string& output = options.parsed.output;
    return output.empty() ? DifferenceFormat::png : *differenceFormatFor(output);
}

// The result made of a pair's outcome; paths as runPair takes them.
duoglance_result* resultOf(const duoglance_options& options, const PairOutcome& outcome,
                           const ComparePlan& plan, const std::vector<std::string>& paths,
                           std::unique_ptr<duoglance_result> result) {
    const bool files = paths.size() == 2;
    result->object = comparisonJson(files ? paths[0] : std::string(),
                                    files ? paths[1] : std::string(), outcome, plan);
    if (!files) {
        result->object["first"] = nullptr;
        result->object["second"] = nullptr;
    }
    if (options.parsed.output.empty()) {
        result->object["output"] = nullptr;
    }
    result->json = jsonText(result->object);
    return result.release();
}

// The run on a decoded pair and the result made of it. names name the images in refusals;
// paths are the files, empty for images in memory, whose "first" and "second" are then null.
duoglance_result* runPair(const duoglance_options& options, DecodedPair pair,
                          const std::array<std::string, 2>& names,
                          const std::vector<std::string>& paths) {
    const ComparePlan plan = checkCompareOptions(options.parsed);
    auto result = std::make_unique<duoglance_result>();
    Image picture;
    const PairOutcome outcome =
        compareDecoded(std::move(pair), names[0], names[1], paths, options.parsed.output,
                       formatOf(options), plan, options.keepDifference ? &picture : nullptr);
    if (options.keepDifference && outcome.result) {
        result->picture = std::move(picture);
    }
    return resultOf(options, outcome, plan, paths, std::move(result));
}

// The result of two files with the same bytes made without decoding both (compareSameFiles);
// none when the run needs them, or the picture is kept (it holds the difference's alpha too).
std::optional<duoglance_result*> sameFilesResult(const duoglance_options& options,
                                                 const std::string& first,
                                                 const std::string& second) {
    if (options.keepDifference) {
        return std::nullopt;
    }
    const ComparePlan plan = checkCompareOptions(options.parsed);
    std::optional<PairOutcome> outcome;
    try {
        outcome = compareSameFiles(first, second, options.parsed.output, formatOf(options), plan);
    } catch (const PairLoadFailure& failure) {
        // Worded by loadFailureText already, as throwDecodeFailure words it.
        throw ApiFailure(failure.cause() == ErrorKind::memory ? DUOGLANCE_ERROR_OUT_OF_MEMORY
                                                              : DUOGLANCE_ERROR_INPUT,
                         failure.what());
    }
    if (!outcome) {
        return std::nullopt;
    }
    return resultOf(options, *outcome, plan, {first, second}, std::make_unique<duoglance_result>());
}

// The buffer as an image of its own; throws ApiFailure(usage) for a size, stride or buffer that
// does not fit, naming which of the two it is.
Image imageOf(const duoglance_pixels& given, const char* which) {
    const std::string refusal = std::string(which) + ": ";
    requireArgument(given.pixels, (refusal + "pixels").c_str());
    if (given.channels != 3 && given.channels != 4) {
        throw ApiFailure(DUOGLANCE_ERROR_USAGE,
                         refusal + std::to_string(given.channels) + " channels, not 3 or 4");
    }
    const std::uint64_t width = given.width;
    const std::uint64_t height = given.height;
    if (width == 0 || height == 0 ||
        width * height * 4 > std::numeric_limits<std::int32_t>::max()) {
        throw ApiFailure(DUOGLANCE_ERROR_USAGE,
                         refusal + "a size of " + std::to_string(width) + " x " +
                             std::to_string(height) +
                             " is not from 1 x 1 to less than 2^31 bytes of RGBA");
    }
    const std::uint64_t row = width * given.channels;
    if (given.stride < row) {
        throw ApiFailure(DUOGLANCE_ERROR_USAGE, refusal + "a stride of " +
                                                    std::to_string(given.stride) +
                                                    " bytes is below " + std::to_string(row));
    }
    // (height - 1) * stride + row, without overflow: stride may be as large as size_t goes.
    const std::size_t rowsBefore = static_cast<std::size_t>(height - 1);
    if (rowsBefore > (std::numeric_limits<std::size_t>::max() - row) / given.stride ||
        given.size < rowsBefore * given.stride + row) {
        throw ApiFailure(DUOGLANCE_ERROR_USAGE,
                         refusal + "a buffer of " + std::to_string(given.size) +
                             " bytes is too small for " + std::to_string(width) + " x " +
                             std::to_string(height) + " pixels of stride " +
                             std::to_string(given.stride));
    }
    Image image = initImage(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
    std::uint8_t* out = image.bytes();
    for (std::uint64_t y = 0; y < height; ++y) {
        const std::uint8_t* in = given.pixels + y * given.stride;
        if (given.channels == 4) {
            std::memcpy(out, in, row);
            out += row;
            continue;
        }
        for (std::uint64_t x = 0; x < width; ++x, in += 3, out += 4) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = 255;
        }
    }
    return image;
}

}  // namespace

duoglance_result* compareFiles(const duoglance_options& options, const std::string& first,
                               const std::string& second) {
    // The options first, as the command line checks them before it reads a file.
    (void)checkCompareOptions(options.parsed);
    if (const auto refusal = pairRefusalByName({first, second})) {
        throw ApiFailure(DUOGLANCE_ERROR_INPUT, *refusal);
    }
    if (const std::optional<duoglance_result*> same = sameFilesResult(options, first, second)) {
        return *same;
    }
    DecodedPair pair = decodePair(first, second);
    if (pair.firstError) {
        throwDecodeFailure(first, pair.firstError);
    }
    if (pair.secondError) {
        throwDecodeFailure(second, pair.secondError);
    }
    return runPair(options, std::move(pair), {first, second}, {first, second});
}

duoglance_result* comparePixels(const duoglance_options& options, const duoglance_pixels& first,
                                const duoglance_pixels& second) {
    (void)checkCompareOptions(options.parsed);
    DecodedPair pair;
    pair.first = imageOf(first, "first");
    pair.second = imageOf(second, "second");
    return runPair(options, std::move(pair), {"the first image", "the second image"}, {});
}

}  // namespace duoglance
