/*
 * Turns measured figures into the words shown to a user. Scalar values go through figureText,
 * which writes counts in full, hands real numbers to fixed, and falls back to noneWords when there
 * is no value. Sizes and row alignments have their own summaries, which return nullopt when the
 * comparison has no such figure. No state is kept between calls.
 */
#include "front/figure_table.hpp"

#include <charconv>

namespace duoglance {

std::string fixed(double value, int decimals) {
    // Room for sign, digits, point and decimals together; a value such as 1e300 needs over 300
    // digits, so to_chars reports an error and the result is "?".
    char text[64];
    // to_chars ignores the locale: the separator is always a full stop.
    const auto [end, ec] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return ec == std::errc{} ? std::string(text, end) : std::string("?");
}

std::string_view noneWords(const FigureWords& words, bool deeperInput) noexcept {
    // A face without noneDeeper words keeps none even for deeper input: the window's PSNR stays
    // "infinite".
    return deeperInput && !words.noneDeeper.empty() ? words.noneDeeper : words.none;
}

std::string figureText(const FigureValue& value, const FigureWords& words, bool deeperInput) {
    if (const auto* count = std::get_if<std::uint64_t>(&value)) {
        return std::to_string(*count) + std::string(words.unit);
    }
    if (const auto* real = std::get_if<double>(&value)) {
        return fixed(*real, words.decimals) + std::string(words.unit);
    }
    return std::string(noneWords(words, deeperInput));
}

namespace figure_value {

namespace {

std::string sizeWords(std::int32_t width, std::int32_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// "40 inserted in 1 band".
std::string bandWords(std::int64_t rows, std::size_t bands, std::string_view step) {
    return std::to_string(rows) + " " + std::string(step) + " in " + std::to_string(bands) +
           (bands == 1 ? " band" : " bands");
}

}  // namespace

std::optional<std::string> sizesSummary(const DifferenceFigures& figures) {
    if (!figures.sizes) {
        return std::nullopt;
    }
    const PairSizes& sizes = *figures.sizes;
    return sizeWords(sizes.firstWidth, sizes.firstHeight) + " and " +
           sizeWords(sizes.secondWidth, sizes.secondHeight) + " (" +
           std::string(sizeFitName(sizes.fit)) + ")";
}

std::optional<std::string> rowsSummary(const DifferenceFigures& figures) {
    if (!figures.rows) {
        return std::nullopt;
    }
    std::size_t inserted = 0;
    std::size_t removed = 0;
    std::size_t matched = 0;
    // The conditional picks one of three counters of the same type, so += 1 changes that counter
    // itself; a step neither inserted nor removed counts as matched.
    for (const RowBand& band : figures.rows->bands) {
        (band.step == RowStep::inserted  ? inserted
         : band.step == RowStep::removed ? removed
                                         : matched) += 1;
    }
    return bandWords(figures.rows->insertedRows, inserted, "inserted") + ", " +
           bandWords(figures.rows->removedRows, removed, "removed") + ", " +
           std::to_string(matched) + (matched == 1 ? " matched run" : " matched runs");
}

}  // namespace figure_value

}  // namespace duoglance
