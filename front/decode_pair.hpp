// Two image files decoded for one comparison, within the memory the process may use.
//
// In: two paths (and, for many pairs, the usable bytes asked once). Out: a DecodedPair that owns
// both images or what each decoding threw; decodePair itself does not throw for a file that
// fails, the caller picks which failure to report. The second file may be decoded on a helper
// thread; the call returns when both are done.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "images/image.hpp"
#include "images/image_facts.hpp"

namespace duoglance {

// Two files decoded at the same time, the second on a thread of its own. Each slot holds the
// image or what its decoding threw; the caller decides which failure to report, first file
// first, so the outcome is the same as decoding one after the other. Their headers are read
// first: a pair that cannot fit the memory the process may use (memory_budget.hpp) is decoded
// one file after the other where that fits, and refused otherwise without decoding either, the
// slot of the file that does not fit holding STBIException "outofmem" and the other empty.
struct DecodedPair {
    Image first;
    Image second;
    std::exception_ptr firstError;
    std::exception_ptr secondError;
    // From the headers, read before decoding: what the pixels above do not show (image_facts.hpp).
    ImageFacts firstFacts;
    ImageFacts secondFacts;

    // Throws the first file's error, else the second's.
    void rethrowFailure() const;
};
DecodedPair decodePair(const std::string& first, const std::string& second);
// The same within usable bytes, for a caller that compares many pairs and has asked usableMemory()
// once.
DecodedPair decodePair(const std::string& first, const std::string& second, std::uint64_t usable);

// One file standing for two files that hold the same bytes (images/same_bytes.hpp): both would
// decode to the same image, or fail with the same error, so the first is read for both.
struct SameFileImage {
    std::int32_t width = 0;  // the image's size, decoded or not
    std::int32_t height = 0;
    // The first file's image; none when its decode is known to succeed without making it
    // (decodableHeader), and when it failed.
    std::optional<Image> image;
    std::exception_ptr error;
    ImageFacts facts;  // from the header, as DecodedPair has them for either file
};
// The first file told decodable (decodableHeader) or else decoded alone, when decodePair would
// decode both (their headers read and the memory planned as decodePair plans it); none when
// decodePair would refuse one of them without decoding, which decodePair then says in its own
// words.
std::optional<SameFileImage> decodeSameFile(const std::string& first, const std::string& second,
                                            std::uint64_t usable);

}  // namespace duoglance
