#include "front/figure_table.hpp"

#include <charconv>

namespace duoglance {

std::string fixed(double value, int decimals) {
    char text[64];
    // to_chars ignores the locale: the separator is always a full stop.
    const auto [end, ec] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return ec == std::errc{} ? std::string(text, end) : std::string("?");
}

std::string_view noneWords(const FigureWords& words, bool deeperInput) noexcept {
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

}  // namespace duoglance
