// One comparison of two files with checked options: decoding, the checks that need the images,
// the run and the gates. What the command line does for its pair, and what a caller that
// compares many pairs does for each.
//
// Nothing is written unless every check passed: a mask that does not decode or has another
// size, a box outside the image, an SSIM gate on images smaller than its window and a refused
// size mismatch all leave the disk as it was. An option that does not fit the images (mask, box,
// SSIM gate) throws UsageError, a file that does not decode or a failure of the run Trouble
// (cli/trouble.hpp), with the one line that says why.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/compare_options.hpp"
#include "cli/folder_status.hpp"
#include "cli/trouble.hpp"
#include "front/comparison_settings.hpp"
#include "front/decode_pair.hpp"
#include "images/image_facts.hpp"

namespace duoglance {

enum class PairStatus {
    compared,     // the result is there; failed lists the gates it did not keep
    sizeRefused,  // the sizes differ and --size-mismatch fail: nothing compared or written
};

struct PairOutcome {
    PairStatus status = PairStatus::compared;
    std::int32_t width = 0;  // the first image's size
    std::int32_t height = 0;
    std::int32_t secondWidth = 0;
    std::int32_t secondHeight = 0;
    std::optional<ComparisonResult> result;  // for compared
    std::vector<std::string_view> failed;    // gate names, in kGateOrder's order
    // What each file's header says beyond its size; the sizes above are after --auto-orient.
    ImageFacts firstFacts;
    ImageFacts secondFacts;

    // Of a highlight asked for: written, or why it could not be (the pair's result stands).
    bool highlightWritten = false;
    std::string highlightFailure;

    // passed, or failed (a gate, or a refused size mismatch).
    Verdict verdict() const noexcept;
};

// A file of the pair that does not decode: Trouble with loadFailureText's text and the decoder's
// kind, and which of the two it is.
class PairLoadFailure : public Trouble {
public:
    PairLoadFailure(const std::string& text, bool first, ErrorKind cause)
        : Trouble(text, cause), first_(first) {}
    bool first() const noexcept { return first_; }

private:
    bool first_;
};

// What refuseByName (front/name_checks.hpp) says of the two files, a type we do not read followed
// by the types we do; none when their names are fine.
std::optional<std::string> pairRefusalByName(const std::vector<std::string>& files);

// Compares the files at first and second and writes the difference to outputPath in format. The
// pair is decoded within usableMemory(), or within usable bytes when given. With highlightPath,
// a pair that failed a gate with its figures measured also gets the highlight picture there as
// PNG (--style highlight's picture with plan's fade and colour, whatever the style asked for
// outputPath); its failure leaves the outcome as it is, but for highlightFailure.
PairOutcome comparePair(const std::string& first, const std::string& second,
                        const std::string& outputPath, DifferenceFormat format,
                        const ComparePlan& plan, std::optional<std::uint64_t> usable = std::nullopt,
                        const std::string& highlightPath = {});

// What comparePair gives for two files that hold the same bytes, whose images are equal, made
// from one file told decodable without its pixels (decodableHeader) or decoded alone: every
// output the same, a failure to decode thrown as comparePair throws it. None when the bytes
// differ, when the run needs both images' pixels (a style other than abs, aligned rows) and
// when the plan of memory refuses the pair before decoding: comparePair then takes the whole run.
std::optional<PairOutcome> compareSameFiles(const std::string& first, const std::string& second,
                                            const std::string& outputPath, DifferenceFormat format,
                                            const ComparePlan& plan,
                                            std::optional<std::uint64_t> usable = std::nullopt,
                                            const std::string& highlightPath = {});

// The same for a pair decoded already (both of pair's errors empty), as images in memory are:
// firstName and secondName name the images in the refusals of a mask, a box or rows that do not
// align, files are the input files the difference may not replace (none for images in memory).
// An empty outputPath writes no file; picture, when given, receives the difference picture
// (compareImages; a fitted pair's is of the frame's size). highlightPath as comparePair takes it.
PairOutcome compareDecoded(DecodedPair pair, const std::string& firstName,
                           const std::string& secondName, const std::vector<std::string>& files,
                           const std::string& outputPath, DifferenceFormat format,
                           const ComparePlan& plan, Image* picture = nullptr,
                           const std::string& highlightPath = {});

}  // namespace duoglance
