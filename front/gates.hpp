// Gates: the limits a comparison must keep to pass, as CI asks for them.
//
// Each gate is optional and looks at one figure, the one whose row of kFigures
// (front/figure_table.hpp) has it; a comparison passes when it keeps to every gate given.
// failedGates names the ones it does not keep, always in the order of kGateOrder. Pure.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/figures.hpp"
#include "front/figure_table.hpp"

namespace duoglance {

// A gate's limit: a whole number for a count gate, else a real one (a percentage, dB, SSIM).
using GateLimit = std::variant<std::uint64_t, double>;

struct Gates {
    // By gateIndex, the order of kGatedFigures; none for a gate not given.
    std::array<std::optional<GateLimit>, kGateCount> limits;

    // True when a gate is given.
    bool anyGiven() const noexcept;
    // True when a gate needs the figures (every one on a measured figure does).
    bool needFigures() const noexcept;
};

// The names of the gates, in the one order in which failures are listed: "size" first, the
// size policy's, which the caller adds when the sizes differ and resampling was refused; then
// the gates on measured figures in table order; then those on the ratio.
inline constexpr std::array<std::string_view, kGateCount + 1> kGateOrder = [] {
    std::array<std::string_view, kGateCount + 1> order{"size"};
    std::size_t k = 1;
    for (const bool measured : {true, false}) {
        for (const Figure* figure : kGatedFigures) {
            if (figure->measured == measured) {
                order[k++] = figure->gate->name;
            }
        }
    }
    return order;
}();

// The gates the comparison fails. figures may be null only when no gate needs them; a figure
// the comparison has not got fails or passes its gate as its row says.
std::vector<std::string_view> failedGates(const Gates& gates, double ratio,
                                          const DifferenceFigures* figures);

}  // namespace duoglance
