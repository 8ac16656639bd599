/*
 * Places five controls in the window's panel by solving linear constraints. buildResolver states
 * the edges that must hold and makes the variables of the panel and the controls editable;
 * layoutPanel suggests the present sizes and positions, solves, and writes the rounded results
 * back. The window keeps the resolver between calls, so a later layout of the same panel only
 * suggests new values.
 */
#include "window/layout.hpp"

#include <algorithm>
#include <cmath>

#include "toolkit/hyperlink.hpp"
#include "toolkit/panel.hpp"
#include "toolkit/picture.hpp"
#include "toolkit/static_text.hpp"
#include "toolkit/text_box.hpp"
#include "window/main_window.hpp"

namespace duoglance {

namespace {

using solver::Constraint;
using solver::Expression;

Expression right(const LayoutBox& box) {
    return box.left + box.width;
}
Expression bottom(const LayoutBox& box) {
    return box.top + box.height;
}

// a = b, as the expression a - b = 0 at the required strength.
void require(LayoutResolver& resolver, const Expression& a, const Expression& b) {
    resolver.solver.addConstraint(Constraint(a - b, solver::OP_EQ, solver::strength::required));
}

void addEdit(LayoutResolver& resolver, const solver::Variable& variable, double strength) {
    if (!resolver.solver.hasEditVariable(variable)) {
        resolver.solver.addEditVariable(variable, strength);
    }
}

// layoutPanel suggests values for these four variables, so each must be made editable here first.
// The strengths weigh the control's present position against its size where the required
// constraints do not allow both.
const LayoutBox& registerControl(LayoutResolver& resolver, toolkit::Control* control) {
    LayoutBox& box = resolver.objects.emplace_back();
    box.window = control;
    addEdit(resolver, box.left, kPositionEditStrength);
    addEdit(resolver, box.top, kPositionEditStrength);
    addEdit(resolver, box.width, kSizeEditStrength);
    addEdit(resolver, box.height, kSizeEditStrength);
    return box;
}

std::unique_ptr<LayoutResolver> buildResolver(MainWindow& window) {
    auto resolver = std::make_unique<LayoutResolver>();
    resolver->parent = &window.panel();
    const LayoutBox& p = resolver->panel;
    for (const solver::Variable* v : {&p.left, &p.top, &p.width, &p.height}) {
        resolver->solver.addEditVariable(*v, kPanelEditStrength);
    }
    // Registering one control grows objects, so each is copied before the next one comes.
    const LayoutBox help = registerControl(*resolver, &window.helpText());
    require(*resolver, help.left, p.left);
    require(*resolver, right(help), right(p));
    require(*resolver, help.top, p.top);
    const LayoutBox picture = registerControl(*resolver, &window.picture());
    require(*resolver, picture.left, p.left);
    require(*resolver, right(picture), right(p));
    require(*resolver, picture.top, p.top);
    const LayoutBox visit = registerControl(*resolver, &window.visitLabel());
    require(*resolver, visit.left, p.left + 10.0);
    // Tying the row to the bottoms of both help text and picture gives those two the same height,
    // and so the same place. In a panel 600 high with a row of 20, the row starts at 580 and both
    // are 580 high.
    require(*resolver, visit.top, bottom(help));
    require(*resolver, visit.top, bottom(picture));
    require(*resolver, bottom(visit), bottom(p));
    const LayoutBox home = registerControl(*resolver, &window.homeLink());
    require(*resolver, home.left, right(visit) + 10.0);
    require(*resolver, home.top, bottom(help));
    require(*resolver, home.top, bottom(picture));
    require(*resolver, bottom(home), bottom(p));
    const LayoutBox support = registerControl(*resolver, &window.supportLink());
    require(*resolver, support.left, right(home) + 10.0);
    // With the gaps fixed, the three widths must add up to the panel's width less 40. In a panel
    // 500 wide, with 60 and 100 for the first two, this one runs from 190 to 490.
    require(*resolver, right(support), right(p) - 10.0);
    require(*resolver, support.top, bottom(help));
    require(*resolver, support.top, bottom(picture));
    require(*resolver, bottom(support), bottom(p));
    return resolver;
}

}  // namespace

int roundHalfAwayFromZero(double value) {
    return static_cast<int>(std::lround(value));
}

void layoutPanel(MainWindow& window) {
    std::unique_ptr<LayoutResolver>& resolver = window.layoutResolver();
    // The constraints are tied to one panel's controls, so a different panel needs a new resolver.
    if (!resolver || resolver->parent != &window.panel()) {
        resolver = buildResolver(window);
    }
    solver::Solver& solver = resolver->solver;
    const LayoutBox& p = resolver->panel;
    solver.suggestValue(p.left, 0.0);
    solver.suggestValue(p.top, 0.0);
    const toolkit::Size panel = window.panel().size();
    solver.suggestValue(p.width, panel.width);
    solver.suggestValue(p.height, panel.height);
    for (const LayoutBox& box : resolver->objects) {
        // The present rectangle is the wish, so each layout starts from what the last one set.
        const toolkit::Rect now = box.window->rectangle();
        solver.suggestValue(box.left, now.left);
        solver.suggestValue(box.top, now.top);
        solver.suggestValue(box.width, now.width);
        solver.suggestValue(box.height, now.height);
    }
    // The boxes hold the solution only after this call. No control moves until every rectangle has
    // been read.
    solver.updateVariables();
    for (const LayoutBox& box : resolver->objects) {
        // A control squeezed below nothing is shown as nothing.
        box.window->setRectangle({roundHalfAwayFromZero(box.left.value()),
                                  roundHalfAwayFromZero(box.top.value()),
                                  std::max(0, roundHalfAwayFromZero(box.width.value())),
                                  std::max(0, roundHalfAwayFromZero(box.height.value()))});
    }
}

}  // namespace duoglance
