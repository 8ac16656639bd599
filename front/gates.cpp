/*
 * Checks a comparison's ratio and figures against the limits given and names the gates not kept.
 * One index ties a limit to its figure: limits[k] belongs to kGatedFigures[k]. needFigures tells
 * whether failedGates has to be handed figures; failedGates then takes each value from its
 * figure's row and lets keeps judge it.
 */
#include "front/gates.hpp"

#include <type_traits>

namespace duoglance {

namespace {

// monostate has no conversion to double and needs a branch of its own. failedGates deals with a
// missing value before it calls keeps, so the 0.0 is not compared with a limit there.
template <typename Variant>
double asDouble(const Variant& value) {
    return std::visit(
        [](auto v) {
            if constexpr (std::is_same_v<decltype(v), std::monostate>) {
                return 0.0;
            } else {
                return static_cast<double>(v);
            }
        },
        value);
}

// True when a figure that has a value keeps to limit in direction: at the limit it does. Counts
// are compared as whole numbers, anything else in double precision.
bool keeps(const FigureValue& value, const GateLimit& limit, GateDirection direction) {
    const auto* count = std::get_if<std::uint64_t>(&value);
    const auto* whole = std::get_if<std::uint64_t>(&limit);
    // A double holds whole numbers exactly only up to 2^53: converted, 2^53 + 1 would equal a
    // limit of 2^53 and pass an atMost gate.
    if (count != nullptr && whole != nullptr) {
        return direction == GateDirection::atMost ? *count <= *whole : *count >= *whole;
    }
    const double figure = asDouble(value);
    const double bound = asDouble(limit);
    if (direction == GateDirection::atMost) {
        return !(figure > bound);
    }
    return !(figure < bound);
}

}  // namespace

bool Gates::anyGiven() const noexcept {
    for (const auto& limit : limits) {
        if (limit) {
            return true;
        }
    }
    return false;
}

bool Gates::needFigures() const noexcept {
    for (std::size_t k = 0; k < kGateCount; ++k) {
        if (limits[k] && kGatedFigures[k]->measured) {
            return true;
        }
    }
    return false;
}

std::vector<std::string_view> failedGates(const Gates& gates, double ratio,
                                          const DifferenceFigures* figures) {
    std::vector<std::string_view> failed;
    // Slot 0 is "size", which has no limit here. Looking up each later name among the gates gives
    // the failures in kGateOrder's order rather than the table's.
    for (std::size_t order = 1; order < kGateOrder.size(); ++order) {
        for (std::size_t k = 0; k < kGateCount; ++k) {
            const Figure& figure = *kGatedFigures[k];
            const FigureGate& gate = *figure.gate;
            if (gate.name != kGateOrder[order] || !gates.limits[k] ||
                (figure.measured && figures == nullptr)) {
                continue;
            }
            const FigureValue value = figure.value(ratio, figures);
            // A missing value has nothing to compare, so missingFails alone decides, whatever the
            // limit.
            const bool kept = std::holds_alternative<std::monostate>(value)
                                  ? !gate.missingFails
                                  : keeps(value, *gates.limits[k], gate.direction);
            if (!kept) {
                failed.push_back(gate.name);
            }
        }
    }
    return failed;
}

}  // namespace duoglance
