#include "front/gates.hpp"

namespace duoglance {

namespace {

// True when value keeps to limit in direction. Counts are compared as whole numbers, anything
// else in double precision.
bool keeps(const FigureValue& value, const GateLimit& limit, GateDirection direction) {
    const auto* count = std::get_if<std::uint64_t>(&value);
    const auto* wholeLimit = std::get_if<std::uint64_t>(&limit);
    if (count != nullptr && wholeLimit != nullptr) {
        return direction == GateDirection::atMost ? *count <= *wholeLimit : *count >= *wholeLimit;
    }
    const auto real = [](const auto& v) {
        return std::visit(
            [](auto x) {
                if constexpr (std::is_same_v<decltype(x), std::monostate>) {
                    return 0.0;
                } else {
                    return static_cast<double>(x);
                }
            },
            v);
    };
    const double figure = real(value);
    const double bound = real(limit);
    return direction == GateDirection::atMost ? !(figure > bound) : !(figure < bound);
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
    for (std::size_t order = 1; order < kGateOrder.size(); ++order) {
        for (std::size_t k = 0; k < kGateCount; ++k) {
            const Figure& figure = *kGatedFigures[k];
            const FigureGate& gate = *figure.gate;
            if (gate.name != kGateOrder[order] || !gates.limits[k] ||
                (figure.measured && figures == nullptr)) {
                continue;
            }
            const FigureValue value = figure.value(ratio, figures);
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
