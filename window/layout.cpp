/*
 * Describes the arrangement once as linear equations between edges, then reuses that system for
 * every layout. Each pass suggests the panel's size and the controls' current rectangles, lets the
 * solver reconcile them with the equations, and writes the rounded solution back to the controls.
 * The rectangles written by one pass are therefore the starting point of the next.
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
    return box.mLeft + box.mWidth;
}
Expression bottom(const LayoutBox& box) {
    return box.mTop + box.mHeight;
}

// a = b, as the expression a - b = 0 at the required strength.
void require(LayoutResolver& resolver, const Expression& a, const Expression& b) {
    resolver.mSolver.addConstraint(Constraint(a - b, solver::OP_EQ, solver::strength::required));
}

// Makes the variable one that layoutPanel can suggest values for. One that is already registered
// keeps its first strength.
void addEdit(LayoutResolver& resolver, const solver::Variable& variable, double strength) {
    if (!resolver.mSolver.hasEditVariable(variable)) {
        resolver.mSolver.addEditVariable(variable, strength);
    }
}

const LayoutBox& registerControl(LayoutResolver& resolver, toolkit::Control* control) {
    LayoutBox& box = resolver.mObjects.emplace_back();
    box.window = control;
    // Position is ten times weaker than size, so where the equations leave a choice, a control is
    // moved rather than resized.
    addEdit(resolver, box.mLeft, kPositionEditStrength);
    addEdit(resolver, box.mTop, kPositionEditStrength);
    addEdit(resolver, box.mWidth, kSizeEditStrength);
    addEdit(resolver, box.mHeight, kSizeEditStrength);
    return box;
}

// The equations are written with copies of the boxes, while layoutPanel suggests and reads through
// the elements of mObjects. This relies on a copied Variable standing for the same unknown in the
// solver.
std::unique_ptr<LayoutResolver> buildResolver(MainWindow& window) {
    auto resolver = std::make_unique<LayoutResolver>();
    resolver->mParent = &window.panel();
    const LayoutBox& p = resolver->panel;
    for (const solver::Variable* v : {&p.mLeft, &p.mTop, &p.mWidth, &p.mHeight}) {
        // Far stronger than the controls' suggestions, so the old rectangles give way to the
        // panel's new size.
        resolver->mSolver.addEditVariable(*v, kPanelEditStrength);
    }
    // Registering one control grows mObjects, so each is copied before the next one comes.
    const LayoutBox help = registerControl(*resolver, &window.helpText());
    require(*resolver, help.mLeft, p.mLeft);
    require(*resolver, right(help), right(p));
    require(*resolver, help.mTop, p.mTop);
    const LayoutBox picture = registerControl(*resolver, &window.picture());
    require(*resolver, picture.mLeft, p.mLeft);
    require(*resolver, right(picture), right(p));
    require(*resolver, picture.mTop, p.mTop);
    const LayoutBox visit = registerControl(*resolver, &window.visitLabel());
    require(*resolver, visit.mLeft, p.mLeft + 10.0);
    // Together with the next equation this makes help text and picture end at the same height. As
    // their other three edges are tied to the panel, both cover the same area and either can be
    // shown in it.
    require(*resolver, visit.mTop, bottom(help));
    require(*resolver, visit.mTop, bottom(picture));
    require(*resolver, bottom(visit), bottom(p));
    const LayoutBox home = registerControl(*resolver, &window.homeLink());
    require(*resolver, home.mLeft, right(visit) + 10.0);
    require(*resolver, home.mTop, bottom(help));
    require(*resolver, home.mTop, bottom(picture));
    require(*resolver, bottom(home), bottom(p));
    const LayoutBox support = registerControl(*resolver, &window.supportLink());
    require(*resolver, support.mLeft, right(home) + 10.0);
    // Closes the row. In a panel 500 wide, with visit 80 and home 120 wide, support runs from 230
    // to 490. If the panel grows by 20, widening support costs 20 * 0.1 = 2.0; widening home would
    // cost 2.2, since it also moves support by 20 * 0.01.
    require(*resolver, right(support), right(p) - 10.0);
    require(*resolver, support.mTop, bottom(help));
    require(*resolver, support.mTop, bottom(picture));
    // Vertically, 20 more pixels cost 4.6 if help and picture grow and the three row controls move
    // down, but 6.0 if the row grows, so the row keeps its height.
    require(*resolver, bottom(support), bottom(p));
    return resolver;
}

}  // namespace

// std::lround rounds halves this way whatever the current rounding mode is.
int roundHalfAwayFromZero(double value) {
    return static_cast<int>(std::lround(value));
}

void layoutPanel(MainWindow& window) {
    std::unique_ptr<LayoutResolver>& resolver = window.layoutResolver();
    // A resolver built for another panel holds pointers to that panel's controls, so it is
    // replaced as a whole.
    if (!resolver || resolver->mParent != &window.panel()) {
        resolver = buildResolver(window);
    }
    solver::Solver& solver = resolver->mSolver;
    const LayoutBox& p = resolver->panel;
    solver.suggestValue(p.mLeft, 0.0);
    solver.suggestValue(p.mTop, 0.0);
    const toolkit::Size panel = window.panel().size();
    solver.suggestValue(p.mWidth, panel.width);
    solver.suggestValue(p.mHeight, panel.height);
    for (const LayoutBox& box : resolver->mObjects) {
        // Read afresh on each pass, so a control resized elsewhere since the last layout enters
        // with its present size.
        const toolkit::Rect now = box.window->rectangle();
        solver.suggestValue(box.mLeft, now.left);
        solver.suggestValue(box.mTop, now.top);
        solver.suggestValue(box.mWidth, now.width);
        solver.suggestValue(box.mHeight, now.height);
    }
    // The variables take on the solved values here, so this has to stand between the suggestions
    // and the loop that reads value().
    solver.updateVariables();
    for (const LayoutBox& box : resolver->mObjects) {
        // A control squeezed below nothing is shown as nothing.
        box.window->setRectangle({roundHalfAwayFromZero(box.mLeft.value()),
                                  roundHalfAwayFromZero(box.mTop.value()),
                                  std::max(0, roundHalfAwayFromZero(box.mWidth.value())),
                                  std::max(0, roundHalfAwayFromZero(box.mHeight.value()))});
    }
}

}  // namespace duoglance
