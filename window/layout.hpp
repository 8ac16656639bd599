// The window layout: the help-text box and the picture control fill the upper part of the panel,
// the visit label and the two links sit side by side in a row along its bottom edge.
//
// The arrangement is a set of required linear equalities between the controls' edges, solved by
// the toolkit's constraint solver. What they leave open (how the row's widths and the panel's
// height are shared) is settled by each control's current rectangle, suggested at a low
// strength, so that every layout changes as little as it can: the support link takes up changes
// of width, the upper area changes of height. The solver is built on the first call and kept.
#pragma once

#include <memory>
#include <vector>

#include "toolkit/solver/solver.hpp"

namespace duoglance {

namespace toolkit {
class Control;
}

class MainWindow;

// The four layout variables of one window taking part, in pixels relative to the panel.
struct LayoutBox {
    toolkit::Control* window = nullptr;
    solver::Variable left;
    solver::Variable top;
    solver::Variable width;
    solver::Variable height;
};

struct LayoutResolver {
    toolkit::Control* parent = nullptr;  // the panel whose children are laid out
    solver::Solver solver;
    LayoutBox panel;
    std::vector<LayoutBox> objects;  // the registered controls, in the order of registration
};

inline constexpr double kPanelEditStrength = 1001000999.0;  // one below required
inline constexpr double kPositionEditStrength = 0.01;       // per pixel a control moves
inline constexpr double kSizeEditStrength = 0.1;            // per pixel a control grows or shrinks

// Lays the controls of window out for its panel's current size; the first call builds the
// resolver, which the window keeps. Runs on every size event of the panel.
void layoutPanel(MainWindow& window);

// Half a pixel goes away from zero: 2.5 becomes 3, -2.5 becomes -3.
int roundHalfAwayFromZero(double value);

}  // namespace duoglance
