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

}  // namespace duoglance
