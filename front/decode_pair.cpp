#include "front/decode_pair.hpp"

#include <functional>
#include <optional>
#include <thread>

#include "front/memory_budget.hpp"
#include "images/error.hpp"
#include "images/helper_threads.hpp"
#include "images/image_file.hpp"

namespace duoglance {

void DecodedPair::rethrowFailure() const {
    if (firstError) {
        std::rethrow_exception(firstError);
    }
    if (secondError) {
        std::rethrow_exception(secondError);
    }
}

DecodedPair decodePair(const std::string& first, const std::string& second) {
    return decodePair(first, second, usableMemory());
}

DecodedPair decodePair(const std::string& first, const std::string& second, std::uint64_t usable) {
    DecodedPair pair;
    auto decodeInto = [](const std::string& path, Image& image, std::exception_ptr& error) {
        try {
            image = loadImage(path);
        } catch (...) {
            error = std::current_exception();
        }
    };
    // Refused before either is decoded: decoding the one that fits could take long, and what is
    // reported is the refusal.
    const auto outOfMemory = [] {
        return std::make_exception_ptr(STBIException(kOutOfMemoryMessage));
    };
    const std::optional<ImageHeader> firstHeader = readImageHeader(first);
    const std::optional<ImageHeader> secondHeader = readImageHeader(second);
    pair.firstFacts = firstHeader ? firstHeader->facts : ImageFacts{};
    pair.secondFacts = secondHeader ? secondHeader->facts : ImageFacts{};
    switch (planPairDecoding(firstHeader, secondHeader, usable)) {
        case PairDecoding::refuseFirst:
            pair.firstError = outOfMemory();
            return pair;
        case PairDecoding::refuseSecond:
            // A first file without a header fails to decode at once, and its failure comes first.
            if (!firstHeader) {
                decodeInto(first, pair.first, pair.firstError);
            }
            pair.secondError = outOfMemory();
            return pair;
        case PairDecoding::oneAfterOther:
            decodeInto(first, pair.first, pair.firstError);
            decodeInto(second, pair.second, pair.secondError);
            return pair;
        case PairDecoding::together:
            if (!helperThreadsAllowed()) {
                decodeInto(first, pair.first, pair.firstError);
                decodeInto(second, pair.second, pair.secondError);
                return pair;
            }
            break;
    }
    // The decoder keeps its failure text per thread, so both may run at once. The caller's
    // thread waits for the pair: to a window the whole step stays one synchronous call.
    std::thread helper;
    try {
        helper = std::thread(decodeInto, std::cref(second), std::ref(pair.second),
                             std::ref(pair.secondError));
    } catch (...) {
        decodeInto(second, pair.second, pair.secondError);  // no thread to be had: one by one
    }
    decodeInto(first, pair.first, pair.firstError);
    if (helper.joinable()) {
        helper.join();
    }
    return pair;
}

std::optional<SameFileImage> decodeSameFile(const std::string& first, const std::string& second,
                                            std::uint64_t usable) {
    const std::optional<ImageHeader> firstHeader = readImageHeader(first);
    const std::optional<ImageHeader> secondHeader = readImageHeader(second);
    const PairDecoding plan = planPairDecoding(firstHeader, secondHeader, usable);
    if (plan != PairDecoding::together && plan != PairDecoding::oneAfterOther) {
        return std::nullopt;
    }
    SameFileImage same;
    same.facts = firstHeader ? firstHeader->facts : ImageFacts{};
    if (const std::optional<ImageHeader> decodable = decodableHeader(first)) {
        same.width = decodable->width;
        same.height = decodable->height;
        return same;
    }
    try {
        same.image = loadImage(first);
        same.width = same.image->width;
        same.height = same.image->height;
    } catch (...) {
        same.error = std::current_exception();
    }
    return same;
}

}  // namespace duoglance
