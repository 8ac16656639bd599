// The constraint solver against optima worked out by hand, against its error contract, through
// the incremental paths (suggestions, removals), on the window layout it was written for, and on
// random small systems checked against an exhaustive search of their vertices.
#include "toolkit/solver/solver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace duoglance::solver;
using duoglance::ErrorKind;

// Absolute tolerance for solved values compared with optima worked out by hand. Where a solution
// must not move at all, the tests compare with EXPECT_EQ instead.
constexpr double kTight = 1e-9;

// The summed coefficient of each variable, for comparing expressions whatever their term order.
std::map<Variable, double> coefficients(const Expression& expression) {
    // Terms on the same variable add up: 3 * x and -x give one entry of 2. A variable whose terms
    // cancel keeps its key with the value 0, so comparing whole maps also shows whether a
    // cancelled term is still in the expression.
    std::map<Variable, double> sums;
    for (const Term& term : expression.terms()) {
        sums[term.variable()] += term.coefficient();
    }
    return sums;
}

TEST(SolverStrength, CreateClipsEachPartAndPacksThem) {
    struct Case {
        double strong, medium, weak, weight, expected;
    };
    // Each part is multiplied by the weight, then clipped to 0 to 1000, then scaled by 1e6, 1e3 or
    // 1. So {1, 2, 3} at weight 2 gives 2e6 + 4e3 + 6, a weak part of 1 at weight 5000 stops at
    // 1000, and negative parts count as 0. All three parts at their limit make 1e9 + 1e6 + 1e3,
    // which is exactly strength::required.
    const Case cases[] = {
        {1.0, 0.0, 0.0, 1.0, 1e6},
        {0.0, 1.0, 0.0, 1.0, 1e3},
        {0.0, 0.0, 1.0, 1.0, 1.0},
        {1.0, 2.0, 3.0, 2.0, 2e6 + 4e3 + 6.0},
        {2000.0, 0.0, 0.0, 1.0, 1000.0 * 1e6},
        {0.0, 0.0, 1.0, 5000.0, 1000.0},
        {-1.0, 1.0, -1.0, 1.0, 1e3},
        {1000.0, 1000.0, 1000.0, 1.0, strength::required},
    };
    for (const Case& c : cases) {
        // Exact comparison is fine here: every expected value is a whole number that a double
        // holds without rounding.
        EXPECT_EQ(strength::create(c.strong, c.medium, c.weak, c.weight), c.expected)
            << c.strong << " " << c.medium << " " << c.weak << " x " << c.weight;
    }
    EXPECT_EQ(strength::required, 1001001000.0);
    EXPECT_EQ(strength::strong, 1e6);
    EXPECT_EQ(strength::medium, 1e3);
    EXPECT_EQ(strength::weak, 1.0);
    Variable x;
    // A constraint clips its own strength too, to the range from 0 to required: 5e9 comes back as
    // required and -3 as 0.
    EXPECT_EQ(Constraint(x, OP_EQ, 5e9).strength(), strength::required);
    EXPECT_EQ(Constraint(x, OP_EQ, -3.0).strength(), 0.0);
}

TEST(SolverExpression, OperatorsBuildTheLinearForm) {
    Variable x("x"), y("y"), z("z");
    struct Case {
        const char* text;
        Expression expression;
        std::map<Variable, double> expected;
        double constant;
    };
    // Compared exactly, since every factor and quotient here, such as 0.25 and 0.5, has an exact
    // binary form. In the last case the expression may hold -3 and 1 as separate terms on x;
    // coefficients() sums them to -2 before the comparison.
    const Case cases[] = {
        {"x + y - (z + 10)", x + y - (z + 10.0), {{x, 1.0}, {y, 1.0}, {z, -1.0}}, -10.0},
        {"2 * x", 2.0 * x, {{x, 2.0}}, 0.0},
        {"x * 2", x * 2.0, {{x, 2.0}}, 0.0},
        {"x / 4", x / 4.0, {{x, 0.25}}, 0.0},
        {"-x", -x, {{x, -1.0}}, 0.0},
        {"-(x + 1)", -(x + 1.0), {{x, -1.0}}, -1.0},
        {"3 - x", 3.0 - x, {{x, -1.0}}, 3.0},
        {"(x + y) * 2 - y", (x + y) * 2.0 - y, {{x, 2.0}, {y, 1.0}}, 0.0},
        {"2 * (x - 1) / 4", 2.0 * (x - 1.0) / 4.0, {{x, 0.5}}, -0.5},
        {"-(3 * x) + x", -(3.0 * x) + x, {{x, -2.0}}, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(coefficients(c.expression), c.expected) << c.text;
        EXPECT_EQ(c.expression.constant(), c.constant) << c.text;
    }

    // Building a constraint merges like terms: x - 3x leaves -2x, and y - y must vanish
    // altogether. A y left over with coefficient 0 would still be a key in the map and fail the
    // comparison.
    Constraint merged(x + y - x * 3.0 - y, OP_GE);
    EXPECT_EQ(coefficients(merged.expression()), (std::map<Variable, double>{{x, -2.0}}));

    Solver solver;
    solver.addConstraint(Constraint(x - 3.0, OP_EQ));
    solver.addConstraint(Constraint(y - 4.0, OP_EQ));
    solver.updateVariables();
    // An expression's value() reads the values last written to its variables, hence the
    // updateVariables() before it: 2 * 3 + 4 - 1 = 9.
    EXPECT_NEAR((x * 2.0 + y - 1.0).value(), 9.0, kTight);
}

// Variables and constraints are handles: a copy refers to the same object, while building another
// from equal content makes a different one. The solver finds constraints and edit variables by
// that identity, so callers must keep the handle, or a copy of it, to remove or query something
// later.
TEST(SolverIdentity, CopiesAreTheSameVariableAndConstraint) {
    Variable x("x");
    // The copy is what is tested: it must be the same variable.
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
    Variable copy = x;
    // The same name as x, yet another variable: names play no part in equality.
    Variable other("x");
    EXPECT_EQ(copy, x);
    EXPECT_NE(other, x);
    EXPECT_EQ(std::hash<Variable>{}(copy), std::hash<Variable>{}(x));
    EXPECT_EQ(x.name(), "x");
    EXPECT_EQ(x.value(), 0.0);

    Solver solver;
    Constraint atTen(x - 10.0, OP_EQ);
    Constraint atTenAgain(x - 10.0, OP_EQ);
    solver.addConstraint(atTen);
    EXPECT_TRUE(solver.hasConstraint(Constraint(atTen)));
    EXPECT_FALSE(solver.hasConstraint(atTenAgain));
    EXPECT_THROW(solver.addConstraint(Constraint(atTen)), DuplicateConstraintException);
    // Equal in content, yet another constraint: redundant, so accepted.
    solver.addConstraint(atTenAgain);
    solver.updateVariables();
    EXPECT_NEAR(copy.value(), 10.0, kTight);
    // Removing one of two constraints with equal content must take out only the handle that was
    // passed and leave its twin registered.
    solver.removeConstraint(atTen);
    EXPECT_TRUE(solver.hasConstraint(atTenAgain));

    // Registered through the copy and looked up through the original, so the lookup has to go by
    // identity.
    solver.addEditVariable(copy, strength::strong);
    EXPECT_TRUE(solver.hasEditVariable(x));
}

TEST(SolverOptimum, SmallSystemsReachTheirKnownOptimum) {
    Variable x("x"), y("y");
    struct Case {
        const char* name;
        // The order matters to what is tested: in the cases that move a solved variable, the weak
        // wish is solved first and the required bound then has to push the variable off its place.
        std::vector<Constraint> constraints;  // added in this order
        std::map<Variable, double> expected;
    };
    // The optimum minimises the sum of strength times error, subject to the required constraints.
    // For wishes at 0, 10 and 20 the errors sum to 20 at x = 10 but to 30 at either end, so the
    // middle one wins. create(0, 1000, 1) is 1000001, just over strong at 1000000, so that wish
    // beats a strong one. In 2x + 3y = 12 with x = y, both become 12 / 5 = 2.4.
    const Case cases[] = {
        {"a required bound beats a weak wish",
         {Constraint(x - 10.0, OP_GE), Constraint(x, OP_EQ, strength::weak)},
         {{x, 10.0}}},
        {"strong beats weak through a required sum",
         {Constraint(x + y - 10.0, OP_EQ), Constraint(x - 2.0, OP_EQ, strength::strong),
          Constraint(y - 3.0, OP_EQ, strength::weak)},
         {{x, 2.0}, {y, 8.0}}},
        {"the heavier of two wishes wins",
         {Constraint(x, OP_EQ, 1.0), Constraint(x - 10.0, OP_EQ, 2.0)},
         {{x, 10.0}}},
        {"three equal wishes meet at the median",
         {Constraint(x, OP_EQ, 1.0), Constraint(x - 20.0, OP_EQ, 1.0),
          Constraint(x - 10.0, OP_EQ, 1.0)},
         {{x, 10.0}}},
        {"strengths add up as numbers, not as levels",
         {Constraint(x, OP_EQ, strength::strong),
          Constraint(x - 10.0, OP_EQ, strength::create(0.0, 1000.0, 1.0))},
         {{x, 10.0}}},
        {"a required bound moves a solved variable up",
         {Constraint(x - 5.0, OP_EQ, strength::weak), Constraint(x - 10.0, OP_GE)},
         {{x, 10.0}}},
        {"a required bound moves a solved variable down",
         {Constraint(x - 5.0, OP_EQ, strength::weak), Constraint(x + 3.0, OP_LE)},
         {{x, -3.0}}},
        {"redundant required equalities",
         {Constraint(x - 5.0, OP_EQ), Constraint(y - x, OP_EQ), Constraint(y - 5.0, OP_EQ)},
         {{x, 5.0}, {y, 5.0}}},
        {"a required order pulls the weaker one along",
         {Constraint(x - y, OP_LE), Constraint(x - 10.0, OP_EQ, strength::strong),
          Constraint(y - 5.0, OP_EQ, strength::weak)},
         {{x, 10.0}, {y, 10.0}}},
        {"coefficients other than one",
         {Constraint(2.0 * x + y * 3.0 - 12.0, OP_EQ), Constraint(x - y, OP_EQ, strength::weak)},
         {{x, 2.4}, {y, 2.4}}},
        {"a weak inequality gives way to a medium wish",
         {Constraint(x - 10.0, OP_GE, strength::weak), Constraint(x, OP_EQ, strength::medium)},
         {{x, 0.0}}},
        {"a strong inequality holds against a medium wish",
         {Constraint(x - 10.0, OP_GE, strength::strong), Constraint(x, OP_EQ, strength::medium)},
         {{x, 10.0}}},
        {"a constraint of zero strength weighs nothing",
         {Constraint(x - 7.0, OP_EQ, 0.0), Constraint(x - 1.0, OP_EQ, 0.01)},
         {{x, 1.0}}},
    };
    for (const Case& c : cases) {
        // A new solver for each case, while x and y are shared by all of them; updateVariables()
        // overwrites what the previous case left in them.
        Solver solver;
        for (const Constraint& constraint : c.constraints) {
            solver.addConstraint(constraint);
        }
        solver.updateVariables();
        for (const auto& [variable, value] : c.expected) {
            EXPECT_NEAR(variable.value(), value, kTight) << c.name << ", " << variable.name();
        }
    }
}

// Tells whether a stored exception is an E or derived from it. Each instantiation is a plain
// function, so its address fits in a table next to the expected kind. The catch-all turns any
// other exception into false instead of letting it escape.
template <class E>
bool thrownAs(const std::exception_ptr& thrown) {
    try {
        std::rethrow_exception(thrown);
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
}

TEST(SolverErrors, EachFailureHasItsKind) {
    Variable x("x"), y("y");
    struct Case {
        ErrorKind kind;
        // Runs against an empty solver made for the case, so whatever must already be there, such
        // as the first of two duplicates, is added by the action itself.
        std::function<void(Solver&)> action;
        bool (*isExpectedType)(const std::exception_ptr&);
    };
    // Each kind is paired with its exception class, so both ways of telling errors apart are
    // checked. Expression(1.0) with OP_EQ states 1 = 0, which is impossible without any variable.
    // Edit variables must be weaker than required, so required itself and the larger 2e9 are both
    // refused.
    const Case cases[] = {
        {ErrorKind::duplicateConstraint,
         [&](Solver& s) {
             Constraint c(x - 1.0, OP_EQ);
             s.addConstraint(c);
             s.addConstraint(c);
         },
         &thrownAs<DuplicateConstraintException>},
        {ErrorKind::unknownConstraint, [&](Solver& s) { s.removeConstraint(Constraint(x, OP_EQ)); },
         &thrownAs<UnknownConstraintException>},
        {ErrorKind::unsatisfiableConstraint,
         [&](Solver& s) {
             s.addConstraint(Constraint(x - 1.0, OP_EQ));
             s.addConstraint(Constraint(x - 2.0, OP_EQ));
         },
         &thrownAs<UnsatisfiableConstraintException>},
        {ErrorKind::unsatisfiableConstraint,
         [&](Solver& s) {
             s.addConstraint(Constraint(x - 10.0, OP_GE));
             s.addConstraint(Constraint(x - 5.0, OP_LE));
         },
         &thrownAs<UnsatisfiableConstraintException>},
        {ErrorKind::unsatisfiableConstraint,
         [&](Solver& s) { s.addConstraint(Constraint(Expression(1.0), OP_EQ)); },
         &thrownAs<UnsatisfiableConstraintException>},
        {ErrorKind::duplicateEditVariable,
         [&](Solver& s) {
             s.addEditVariable(x, strength::strong);
             s.addEditVariable(Variable(x), strength::weak);
         },
         &thrownAs<DuplicateEditVariableException>},
        {ErrorKind::requiredFailure, [&](Solver& s) { s.addEditVariable(x, strength::required); },
         &thrownAs<RequiredFailureException>},
        {ErrorKind::requiredFailure, [&](Solver& s) { s.addEditVariable(x, 2e9); },
         &thrownAs<RequiredFailureException>},
        {ErrorKind::unknownEditVariable,
         [&](Solver& s) {
             s.addEditVariable(x, strength::strong);
             s.removeEditVariable(y);
         },
         &thrownAs<UnknownEditVariableException>},
        {ErrorKind::unknownEditVariable, [&](Solver& s) { s.suggestValue(x, 1.0); },
         &thrownAs<UnknownEditVariableException>},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(duoglance::kindName(c.kind)));
        Solver solver;
        try {
            c.action(solver);
            // This records a failure without throwing, so control goes on to the next case and the
            // handler below is not entered.
            ADD_FAILURE() << "nothing thrown";
        } catch (const duoglance::Error& e) {
            EXPECT_EQ(e.kind(), c.kind);
            // current_exception() is valid here only because the handler is still running; it
            // hands the exception with its real type to thrownAs.
            EXPECT_TRUE(c.isExpectedType(std::current_exception()));
            EXPECT_STRNE(e.what(), "");
        }
    }
}

TEST(SolverErrors, AFailedRequiredConstraintLeavesTheSolverAsItWas) {
    Variable x("x"), y("y");
    Solver solver;
    solver.addConstraint(Constraint(x - 10.0, OP_GE));
    solver.addConstraint(Constraint(y - x, OP_EQ, strength::medium));
    solver.addEditVariable(y, strength::strong);
    solver.suggestValue(y, 30.0);
    solver.updateVariables();
    // The baseline: y follows its strong suggestion to 30 and the medium equality brings x along,
    // well clear of x >= 10. An ASSERT, because the checks below mean nothing without it.
    ASSERT_NEAR(x.value(), 30.0, kTight);

    Variable fresh("fresh");
    // The first two clash with x >= 10: one wants x <= 5, the other x = 3 once fresh has cancelled
    // out. The last two reduce to -1 >= 0 and 4 = 0.
    const Constraint impossible[] = {
        Constraint(x - 5.0, OP_LE),                  // needs the artificial phase
        Constraint(x + fresh - fresh - 3.0, OP_EQ),  // the same, through a cancelled variable
        Constraint(Expression(-1.0), OP_GE),         // no variable at all
        Constraint(2.0 * x - 2.0 * x + 4.0, OP_EQ),  // only a constant left
    };
    for (const Constraint& c : impossible) {
        EXPECT_THROW(solver.addConstraint(c), UnsatisfiableConstraintException);
        EXPECT_FALSE(solver.hasConstraint(c));
        solver.updateVariables();
        // Exact on purpose: a refused constraint may not even leave a rounding difference behind.
        EXPECT_EQ(x.value(), 30.0);
        EXPECT_EQ(y.value(), 30.0);
    }
    // Still working, incrementally, from where it was.
    solver.suggestValue(y, 2.0);
    solver.updateVariables();
    // The strong suggestion takes y down to 2, but x stops at its required bound of 10, so the
    // medium equality between them is given up.
    EXPECT_NEAR(x.value(), 10.0, kTight);
    EXPECT_NEAR(y.value(), 2.0, kTight);
}

TEST(SolverEdit, SuggestionsMoveBackAndForth) {
    Variable x("x"), y("y");
    Solver solver;
    solver.addConstraint(Constraint(x + y - 100.0, OP_EQ));
    solver.addConstraint(Constraint(x - 90.0, OP_LE));
    solver.addConstraint(Constraint(y - 0.0, OP_GE));
    solver.addEditVariable(x, strength::strong);
    solver.addEditVariable(y, strength::weak);
    // The variable to move and its new suggestion, then the values both variables must have
    // afterwards.
    struct Step {
        Variable variable;
        double suggestion, x, y;
    };
    // x is the stronger wish and gets its way within x <= 90; y takes what is left.
    const Step steps[] = {
        {x, 30.0, 30.0, 70.0}, {y, 30.0, 30.0, 70.0},  {x, 95.0, 90.0, 10.0},
        {x, 10.0, 10.0, 90.0}, {y, 10.0, 10.0, 90.0},  {x, 120.0, 90.0, 10.0},
        {x, 30.0, 30.0, 70.0}, {x, -5.0, -5.0, 105.0}, {x, 30.0, 30.0, 70.0},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        // The steps share one solver, and a suggestion stays in force until it is replaced.
        // Suggesting 95 for x gives 90 because of the bound, and the required sum forces y to 10
        // although its wish is still 30. At -5 for x, which has no lower bound here, y becomes
        // 105.
        solver.suggestValue(steps[i].variable, steps[i].suggestion);
        solver.updateVariables();
        EXPECT_NEAR(x.value(), steps[i].x, kTight) << "step " << i;
        EXPECT_NEAR(y.value(), steps[i].y, kTight) << "step " << i;
    }

    // An edit variable starts out wanting where it is, so adding one moves nothing.
    Variable z("z");
    solver.addConstraint(Constraint(z - x - 1.0, OP_EQ, strength::medium));
    solver.updateVariables();
    ASSERT_NEAR(z.value(), 31.0, kTight);
    // At 5e6 this edit variable far outweighs the medium equality that put z at 31. If it started
    // out wanting 0 instead of the current value, z would drop to 0 at once.
    solver.addEditVariable(z, strength::strong * 5.0);
    solver.updateVariables();
    EXPECT_NEAR(z.value(), 31.0, kTight);
    EXPECT_NEAR(x.value(), 30.0, kTight);
}

TEST(SolverEdit, RemovingRestoresThePreviousOptimum) {
    Variable x("x"), y("y");
    Solver solver;
    // The resting state that each removal must return to: the weak wish puts x at 10, the required
    // equality makes y twice that, and x >= 0 is not reached.
    solver.addConstraint(Constraint(x - 10.0, OP_EQ, strength::weak));
    solver.addConstraint(Constraint(y - 2.0 * x, OP_EQ));
    solver.addConstraint(Constraint(x, OP_GE));
    struct Disturbance {
        const char* name;
        std::vector<Constraint> constraints;
        // The x expected while the disturbance holds; y is 2x throughout. For instance y <= 8
        // gives x = 4, x + y = 3 means 3x = 3 and so x = 1, and a medium wish for y = 60 beats the
        // weak one and gives x = 30.
        double x;
    };
    const Disturbance disturbances[] = {
        {"a required bound above", {Constraint(x - 20.0, OP_GE)}, 20.0},
        {"a required bound below", {Constraint(y - 8.0, OP_LE)}, 4.0},
        {"a required equality", {Constraint(x + y - 3.0, OP_EQ)}, 1.0},
        {"a medium wish", {Constraint(y - 60.0, OP_EQ, strength::medium)}, 30.0},
        {"a strong inequality", {Constraint(x - 15.0, OP_GE, strength::strong)}, 15.0},
        {"two that fight",
         {Constraint(x - 40.0, OP_EQ, strength::strong), Constraint(x - 50.0, OP_LE)},
         40.0},
    };
    for (const Disturbance& d : disturbances) {
        for (const Constraint& c : d.constraints) {
            solver.addConstraint(c);
        }
        solver.updateVariables();
        EXPECT_NEAR(x.value(), d.x, kTight) << d.name;
        EXPECT_NEAR(y.value(), 2.0 * d.x, kTight) << d.name;
        // Undone on the same solver that will take the next disturbance, so anything a removal
        // left behind would also show in later rows.
        for (const Constraint& c : d.constraints) {
            solver.removeConstraint(c);
        }
        solver.updateVariables();
        EXPECT_NEAR(x.value(), 10.0, kTight) << d.name << ", removed";
        EXPECT_NEAR(y.value(), 20.0, kTight) << d.name << ", removed";
    }

    solver.addEditVariable(y, strength::strong);
    solver.suggestValue(y, 70.0);
    solver.updateVariables();
    // The strong suggestion of 70 for y outweighs the weak wish for x, giving x = 35. Once the
    // edit variable is removed, only the weak wish is left and x goes back to 10.
    EXPECT_NEAR(x.value(), 35.0, kTight);
    solver.removeEditVariable(y);
    EXPECT_FALSE(solver.hasEditVariable(y));
    solver.updateVariables();
    EXPECT_NEAR(x.value(), 10.0, kTight);
    EXPECT_THROW(solver.suggestValue(y, 1.0), UnknownEditVariableException);
}

// The window the solver was written for: a panel and five controls, the panel held by edit
// variables one below required, the controls wishing for their rectangles at 0.01 per pixel of
// position and 0.1 per pixel of size. The optimum hinges on weak differences next to the panel's
// huge weights: raising the bottom row costs 0.1 + 0.1 (help box and picture heights) + 3 x 0.01
// (the three tops) = 0.23 per pixel and saves 3 x 0.1 = 0.3 (the three heights).
struct Rect {
    double left, top, width, height;
};

// One solver and its variables, kept alive between calls to solve(), so each new size is reached
// by moving the previous solution instead of building the system again.
class Layout {
public:
    // strength::required is 1001001000 and is refused for edit variables; one less is the
    // strongest whole number that can still be suggested to.
    static constexpr double kPanelStrength = 1001000999.0;
    // Positions in controls_ and in the arrays passed to and returned from solve(); the names in
    // expectRects follow the same order.
    static constexpr std::size_t kHelp = 0, kPicture = 1, kVisit = 2, kHome = 3, kSupport = 4;

    // Both orders describe the same problem and must reach the same optimum, though the solver
    // gets there through different intermediate states.
    explicit Layout(bool editsFirst) {
        if (editsFirst) {
            addEdits();
            addConstraints();
        } else {
            addConstraints();
            addEdits();
        }
    }

    // Suggests all 24 edit variables, four for the panel and four for each control, because a
    // suggestion left out would keep its value from the previous call. The results can be read
    // only after updateVariables() has written them back.
    std::array<Rect, 5> solve(double width, double height, const std::array<Rect, 5>& wanted) {
        solver_.suggestValue(left_, 0.0);
        solver_.suggestValue(top_, 0.0);
        solver_.suggestValue(width_, width);
        solver_.suggestValue(height_, height);
        for (std::size_t i = 0; i < 5; ++i) {
            solver_.suggestValue(controls_[i].l, wanted[i].left);
            solver_.suggestValue(controls_[i].t, wanted[i].top);
            solver_.suggestValue(controls_[i].w, wanted[i].width);
            solver_.suggestValue(controls_[i].h, wanted[i].height);
        }
        solver_.updateVariables();
        std::array<Rect, 5> solved;
        for (std::size_t i = 0; i < 5; ++i) {
            const Control& c = controls_[i];
            solved[i] = {c.l.value(), c.t.value(), c.w.value(), c.h.value()};
        }
        return solved;
    }

private:
    struct Control {
        Variable l, t, w, h;
        // Built anew on each call from the variables themselves, so a constraint made from it
        // refers to l and w and not to their present values.
        Expression right() const { return l + w; }
        Expression bottom() const { return t + h; }
    };

    void addEdits() {
        // The loop goes over copies, which is fine because a copy of a variable is the same
        // variable to the solver.
        for (const Variable& v : {left_, top_, width_, height_}) {
            solver_.addEditVariable(v, kPanelStrength);
        }
        for (const Control& c : controls_) {
            solver_.addEditVariable(c.l, 0.01);
            solver_.addEditVariable(c.t, 0.01);
            solver_.addEditVariable(c.w, 0.1);
            solver_.addEditVariable(c.h, 0.1);
        }
    }

    void addConstraints() {
        const Control& h = controls_[kHelp];
        const Control& p = controls_[kPicture];
        const Control& v = controls_[kVisit];
        const Control& k = controls_[kHome];
        const Control& s = controls_[kSupport];
        // The help box and the picture fill the panel above a row of three controls, with gaps of
        // 10 around and between those. The equalities of k.t and s.t with p.bottom() follow from
        // the others, so the solver has to accept redundant required rows. What stays free,
        // besides the panel, is the height of the row and how its width is shared out.
        const Expression equalities[] = {
            h.l - left_,
            h.right() - (left_ + width_),
            h.t - top_,
            p.l - left_,
            p.right() - (left_ + width_),
            p.t - top_,
            v.l - (left_ + 10.0),
            v.t - h.bottom(),
            v.t - p.bottom(),
            v.bottom() - (top_ + height_),
            k.l - (v.right() + 10.0),
            k.t - h.bottom(),
            k.t - p.bottom(),
            k.bottom() - (top_ + height_),
            s.l - (k.right() + 10.0),
            s.right() - (left_ + width_ - 10.0),
            s.t - h.bottom(),
            s.t - p.bottom(),
            s.bottom() - (top_ + height_),
        };
        for (const Expression& e : equalities) {
            solver_.addConstraint(Constraint(e, OP_EQ));
        }
    }

    Solver solver_;
    Variable left_, top_, width_, height_;
    std::array<Control, 5> controls_;
};

void expectRects(const std::array<Rect, 5>& actual, const std::array<Rect, 5>& expected) {
    const char* names[] = {"help box", "picture", "visit label", "home link", "support link"};
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_NEAR(actual[i].left, expected[i].left, kTight);
        EXPECT_NEAR(actual[i].top, expected[i].top, kTight);
        EXPECT_NEAR(actual[i].width, expected[i].width, kTight);
        EXPECT_NEAR(actual[i].height, expected[i].height, kTight);
    }
}

TEST(SolverLayout, WeakWishesDecideNextToTheHeldPanel) {
    const std::array<Rect, 5> natural = {{
        {0, 0, 100, 60},
        {0, 0, 0, 0},
        {0, 0, 70, 20},
        {0, 0, 120, 22},
        {0, 0, 150, 20},
    }};
    // Between 20 and 22 pixels a taller row costs 2 x 0.1 for two controls, but saves 0.1 for the
    // home link and 0.23 above; beyond 22 it costs 0.3 and saves only 0.23, so it stops there.
    // Across, 410 - 40 of gaps - 340 of wished widths leaves 30 pixels. The support link takes
    // them, 150 + 30 = 180, because widening a control further left would also push its neighbours
    // off their wished positions.
    const std::array<Rect, 5> first = {{
        {0, 0, 410, 256},
        {0, 0, 410, 256},
        {10, 256, 70, 22},
        {90, 256, 120, 22},
        {220, 256, 180, 22},
    }};
    // The extra 100 pixels go to the support link for the same reason: it costs 0.1 per pixel
    // there, and more in the visit label or home link, whose growth shifts what lies to the right.
    std::array<Rect, 5> wider = first;
    wider[Layout::kHelp].width = wider[Layout::kPicture].width = 510;
    wider[Layout::kSupport].width = 280;
    std::array<Rect, 5> taller = first;
    // With 50 more pixels of height, keeping the row at 22 costs 50 x 0.23 = 11.5, while
    // stretching it to 72 would cost 50 x 0.3 = 15. So the upper two grow from 256 to 306 and the
    // row moves down.
    taller[Layout::kHelp].height = taller[Layout::kPicture].height = 306;
    for (std::size_t i = Layout::kVisit; i <= Layout::kSupport; ++i) {
        taller[i].top = 306;
    }

    for (bool editsFirst : {false, true}) {
        SCOPED_TRACE(editsFirst ? "edit variables first" : "constraints first");
        Layout layout(editsFirst);
        {
            SCOPED_TRACE("410 x 278");
            expectRects(layout.solve(410, 278, natural), first);
        }
        {
            SCOPED_TRACE("510 x 278");
            expectRects(layout.solve(510, 278, first), wider);
        }
        {
            SCOPED_TRACE("410 x 328");
            expectRects(layout.solve(410, 328, first), taller);
        }
        {
            SCOPED_TRACE("back to 410 x 278");
            // The first size and wishes again must give the first result, whatever sizes the
            // solver went through in between.
            expectRects(layout.solve(410, 278, natural), first);
        }
    }
}

// Random small systems, each checked against every vertex of its arrangement: the planes of all
// its constraints and suggestions. The weighted error is convex and piecewise linear and a box
// bounds every variable, so its minimum over the feasible set is at one of those vertices.
struct Linear {
    std::vector<long double> a;  // a . x + c op 0
    long double c;
    RelationalOperator op;
    double strength;
    bool box = false;  // bounds a variable; stays, so that the problem stays bounded
};

// How far x is from satisfying f, before weighting and never negative. For x - 3 >= 0 the miss is
// 2 at x = 1 and 0 at x = 5; for an equality it counts on both sides.
long double missOf(const Linear& f, const std::vector<long double>& x) {
    long double v = f.c;
    for (std::size_t i = 0; i < x.size(); ++i) {
        v += f.a[i] * x[i];
    }
    switch (f.op) {
        case OP_EQ:
            return std::fabs(v);
        case OP_GE:
            return std::max(-v, 0.0L);
        case OP_LE:
            return std::max(v, 0.0L);
    }
    return v;
}

// Gaussian elimination with partial pivoting; false when the planes do not meet in one point.
bool intersect(std::vector<std::vector<long double>> m, std::vector<long double>& x) {
    std::size_t n = m.size();
    for (std::size_t col = 0; col < n; ++col) {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < n; ++r) {
            if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) {
                pivot = r;
            }
        }
        // The coefficients are whole numbers from -3 to 3 in at most three unknowns, so a real
        // pivot is far larger than this; anything smaller is the rounding left of a zero.
        if (std::fabs(m[pivot][col]) < 1e-9L) {
            return false;
        }
        std::swap(m[pivot], m[col]);
        // Rows above the pivot are cleared as well as those below, so the matrix ends up diagonal
        // and each unknown is a single division, with no back substitution.
        for (std::size_t r = 0; r < n; ++r) {
            if (r != col) {
                long double f = m[r][col] / m[col][col];
                for (std::size_t k = col; k <= n; ++k) {
                    m[r][k] -= f * m[col][k];
                }
            }
        }
    }
    x.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = m[i][n] / m[i][i];
    }
    return true;
}

// Holds the same random problem twice, in the solver and as plain data in constraints_ and edits_.
// Each change must be made to both, or expectOptimal() would judge the solver by another problem.
class RandomSystem {
public:
    RandomSystem(unsigned seed) : random_(seed) {
        // Two or three variables keep the exhaustive search small: with at most 20 planes there
        // are no more than 1140 sets of three to try.
        std::size_t n = pick(2, 3);
        for (std::size_t i = 0; i < n; ++i) {
            variables_.emplace_back("x" + std::to_string(i));
        }
        // Every required constraint holds at this point, so the required ones are consistent.
        std::vector<long double> anchor(n);
        for (long double& v : anchor) {
            v = static_cast<long double>(pick(-10, 10));
        }
        std::vector<Linear> all;
        for (std::size_t i = 0; i < n; ++i) {
            all.push_back(axis(i, 1.0L, 40.0L, OP_GE, strength::required));  // x >= -40
            all.push_back(axis(i, 1.0L, -40.0L, OP_LE, strength::required));
            // Marks the two bounds just added, before the shuffle makes them impossible to find by
            // position.
            all[all.size() - 2].box = all.back().box = true;
        }
        // At most n - 1 equalities, so that they alone do not pin the solution to one point unless
        // the inequalities do.
        for (int k = pick(0, static_cast<int>(n) - 1); k > 0; --k) {
            Linear f = randomLinear(OP_EQ, strength::required);
            // Puts the plane through the anchor: the value there is a . anchor - a . anchor = 0.
            f.c = -dot(f.a, anchor);
            all.push_back(f);
        }
        for (int k = pick(0, 3); k > 0; --k) {
            Linear f = randomLinear(OP_GE, strength::required);
            // At the anchor this evaluates to 0 to 5, so the inequality holds there, sometimes
            // exactly on its boundary.
            f.c = -dot(f.a, anchor) + pick(0, 5);
            all.push_back(f);
        }
        for (int k = pick(1, 5); k > 0; --k) {
            all.push_back(randomWeighted());
        }
        // The solver takes the constraints one at a time, so a random order sends it through
        // different intermediate solutions; the optimum cost may not depend on that.
        std::shuffle(all.begin(), all.end(), random_);
        for (const Linear& f : all) {
            add(f);
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (pick(0, 1) == 1) {
                // Until suggested otherwise, an edit variable wants to stay where it is.
                edits_.push_back({i, randomStrength(), values()[i]});
                // The current value was recorded as the suggestion just above, so the reference
                // problem includes this wish from the start, before suggestAll() is ever called.
                solver_.addEditVariable(variables_[i], edits_.back().strength);
            }
        }
    }

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    void suggestAll() {
        for (Edit& e : edits_) {
            // The range goes past the box of -40 to 40, so some suggestions cannot be met and the
            // required bounds have to hold against them.
            e.suggested = pick(-45, 45);
            solver_.suggestValue(variables_[e.variable], e.suggested);
        }
    }

    void removeWeighted() {
        auto it = std::find_if(constraints_.begin(), constraints_.end(), [](const auto& entry) {
            return entry.second.strength < strength::required;
        });
        if (it != constraints_.end()) {
            // Removal needs the stored handle: a constraint rebuilt from the Linear would be equal
            // in content but unknown to the solver. With no weighted constraint left, nothing
            // happens.
            solver_.removeConstraint(it->first);
            constraints_.erase(it);
        }
    }

    void removeRequired() {
        auto it = std::find_if(constraints_.begin(), constraints_.end(), [](const auto& entry) {
            // The bounds of the box are passed over; an equality or a further inequality may go.
            // There may be none, and then the system stays as it is.
            return entry.second.strength >= strength::required && !entry.second.box;
        });
        if (it != constraints_.end()) {
            solver_.removeConstraint(it->first);
            constraints_.erase(it);
        }
    }

    void addWeighted() { add(randomWeighted()); }

    void removeEdit() {
        if (!edits_.empty()) {
            solver_.removeEditVariable(variables_[edits_.back().variable]);
            edits_.pop_back();
        }
    }

    // Beyond the box, or parallel to a required equality: either way impossible. The solver must
    // refuse it and keep its solution to the bit.
    void expectImpossibleRefused() {
        std::vector<double> before = values();
        // Asks for x0 >= 41 where the box allows at most 40.
        Linear f = axis(0, 1.0L, -41.0L, OP_GE, strength::required);
        for (const auto& [constraint, g] : constraints_) {
            if (g.op == OP_EQ && g.strength >= strength::required && pick(0, 1) == 1) {
                // The same left side with the constant raised by 1, so a . x would have to equal
                // both -c and -c - 1. The coin toss lets both kinds of impossible constraint come
                // up across the seeds.
                f = g;
                f.c += 1.0L;
            }
        }
        Constraint impossible = constraintOf(f);
        EXPECT_THROW(solver_.addConstraint(impossible), UnsatisfiableConstraintException);
        EXPECT_EQ(values(), before);
    }

    // Compares the solver's answer with the cheapest feasible vertex. It does not compare
    // positions, because several points can share the lowest cost and the solver may return any of
    // them.
    void expectOptimal() {
        std::vector<double> solved = values();
        std::vector<long double> x(solved.begin(), solved.end());
        for (const Linear& f : planes()) {
            if (f.strength >= strength::required) {
                EXPECT_LE(missOf(f, x), 1e-6L);
            }
        }
        // The anchor meets the required constraints and the box stays in place, so the feasible
        // region is neither empty nor unbounded and has a vertex to replace this infinity.
        long double best = std::numeric_limits<long double>::infinity();
        long double atSolution = cost(x);
        for (const std::vector<long double>& vertex : feasibleVertices()) {
            long double c = cost(vertex);
            best = std::min(best, c);
            // The simplex answers with a vertex; its exact cost makes weak differences visible
            // next to weights of 1e9, which the solution's rounding would drown.
            if (distance(vertex, x) < 1e-6L) {
                atSolution = std::min(atSolution, c);
            }
        }
        // The relative part allows for rounding when huge weights are broken: at a cost of 1e11 it
        // adds 1e-4, while for small costs the fixed 1e-6 decides.
        EXPECT_LE(atSolution, best + 1e-6L + 1e-15L * best);
    }

private:
    struct Edit {
        std::size_t variable;
        double strength;
        double suggested;
    };

    Linear axis(std::size_t i, long double a, long double c, RelationalOperator op, double s) {
        Linear f{std::vector<long double>(variables_.size(), 0.0L), c, op, s};
        f.a[i] = a;
        return f;
    }

    Linear randomLinear(RelationalOperator op, double s) {
        Linear f{std::vector<long double>(variables_.size()), 0.0L, op, s};
        // Drawn again while all coefficients are 0: such a row would be no plane, only a statement
        // about its constant, and as a required one it could be impossible.
        do {
            for (long double& a : f.a) {
                a = pick(-3, 3);
            }
        } while (std::all_of(f.a.begin(), f.a.end(), [](long double a) { return a == 0.0L; }));
        return f;
    }

    Linear randomWeighted() {
        const RelationalOperator ops[] = {OP_EQ, OP_LE, OP_GE};
        Linear f = randomLinear(ops[pick(0, 2)], randomStrength());
        f.c = pick(-30, 30);
        return f;
    }

    double randomStrength() {
        // From 0.01 up to one below required, including sums such as 503 and 1000001 that fall
        // between or just over the named levels. None reaches required, which is how the other
        // methods tell wishes from required constraints, and which edit variables demand.
        const double strengths[] = {0.01,
                                    0.1,
                                    1.0,
                                    7.5,
                                    strength::create(0.0, 2.0, 0.0),
                                    strength::create(0.0, 0.5, 3.0),
                                    strength::strong,
                                    strength::create(3.0, 0.0, 0.0),
                                    strength::create(0.0, 1000.0, 1.0),
                                    1001000999.0};
        return strengths[pick(0, static_cast<int>(std::size(strengths)) - 1)];
    }

    static long double dot(const std::vector<long double>& a, const std::vector<long double>& b) {
        long double sum = 0.0L;
        for (std::size_t i = 0; i < a.size(); ++i) {
            sum += a[i] * b[i];
        }
        return sum;
    }

    // The largest difference in any one coordinate.
    static long double distance(const std::vector<long double>& a,
                                const std::vector<long double>& b) {
        long double d = 0.0L;
        for (std::size_t i = 0; i < a.size(); ++i) {
            d = std::max(d, std::fabs(a[i] - b[i]));
        }
        return d;
    }

    Constraint constraintOf(const Linear& f) {
        Expression e(static_cast<double>(f.c));
        for (std::size_t i = 0; i < variables_.size(); ++i) {
            // The conversions lose nothing: coefficients and constants in these systems are small
            // whole numbers. Zero coefficients are passed on as terms too.
            e = e + static_cast<double>(f.a[i]) * variables_[i];
        }
        return Constraint(e, f.op, f.strength);
    }

    void add(const Linear& f) {
        Constraint c = constraintOf(f);
        // The solver comes first: if it throws, the constraint is not recorded and both copies of
        // the problem still agree.
        solver_.addConstraint(c);
        constraints_.emplace_back(c, f);
    }

    std::vector<double> values() {
        // Without this the variables would still hold the solution from before the latest change.
        solver_.updateVariables();
        std::vector<double> v;
        for (const Variable& x : variables_) {
            v.push_back(x.value());
        }
        return v;
    }

    std::vector<Linear> planes() const {
        std::vector<Linear> all;
        for (const auto& [constraint, f] : constraints_) {
            all.push_back(f);
        }
        for (const Edit& e : edits_) {
            // A suggestion is a weighted equality: 30 for x at strength 0.1 becomes x - 30 = 0,
            // costing 0.1 for each unit that x is away from it.
            Linear f{std::vector<long double>(variables_.size(), 0.0L),
                     -static_cast<long double>(e.suggested), OP_EQ, e.strength};
            f.a[e.variable] = 1.0L;
            all.push_back(f);
        }
        return all;
    }

    long double cost(const std::vector<long double>& x) const {
        long double sum = 0.0L;
        for (const Linear& f : planes()) {
            // Required constraints have no price; feasibleVertices() excludes the points that
            // break them.
            if (f.strength < strength::required) {
                sum += static_cast<long double>(f.strength) * missOf(f, x);
            }
        }
        return sum;
    }

    std::vector<std::vector<long double>> feasibleVertices() const {
        std::vector<Linear> all = planes();
        std::size_t n = variables_.size();
        std::vector<std::vector<long double>> vertices;
        std::vector<std::size_t> chosen(n);
        // Picks n planes by ascending index, so each set is tried once and in one order only. A
        // std::function, because the lambda has to call itself by name.
        std::function<void(std::size_t, std::size_t)> choose = [&](std::size_t depth,
                                                                   std::size_t from) {
            if (depth == n) {
                std::vector<std::vector<long double>> m;
                for (std::size_t i : chosen) {
                    std::vector<long double> row = all[i].a;
                    // The plane a . x + c = 0 as a row for intersect(): the constant moves to the
                    // right-hand side with its sign changed.
                    row.push_back(-all[i].c);
                    m.push_back(row);
                }
                std::vector<long double> x;
                // Planes of wishes take part in the intersections, since the cost bends there, but
                // only required constraints can rule a point out. The small margin keeps vertices
                // that lie on a required plane apart from rounding.
                if (intersect(m, x) && std::all_of(all.begin(), all.end(), [&](const Linear& f) {
                        return f.strength < strength::required || missOf(f, x) < 1e-9L;
                    })) {
                    vertices.push_back(x);
                }
                return;
            }
            for (std::size_t i = from; i < all.size(); ++i) {
                chosen[depth] = i;
                choose(depth + 1, i + 1);
            }
        };
        choose(0, 0);
        return vertices;
    }

    std::mt19937 random_;
    std::vector<Variable> variables_;
    Solver solver_;
    // The solver's handle next to the data it was built from: the first is needed for removal, the
    // second for the reference cost.
    std::vector<std::pair<Constraint, Linear>> constraints_;
    std::vector<Edit> edits_;
};

TEST(SolverRandom, EverySolutionIsFeasibleAndNoVertexBeatsIt) {
    // Fixed seeds, each shown in the trace, so a failing system can be built again with the same
    // standard library.
    for (unsigned seed = 1; seed <= 500; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomSystem system(seed);
        {
            SCOPED_TRACE("added");
            system.expectOptimal();
        }
        // The later rounds start from an already solved state and change only the suggestions,
        // which exercises the incremental path rather than a first solve.
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE("suggested, round " + std::to_string(round));
            system.suggestAll();
            system.expectOptimal();
        }
        {
            SCOPED_TRACE("a weighted constraint added after the suggestions");
            system.addWeighted();
            system.expectOptimal();
        }
        {
            SCOPED_TRACE("a weighted constraint removed");
            system.removeWeighted();
            system.expectOptimal();
        }
        {
            SCOPED_TRACE("an edit variable removed");
            system.removeEdit();
            system.expectOptimal();
        }
        {
            SCOPED_TRACE("an impossible constraint refused");
            system.expectImpossibleRefused();
            // Checked again after the refusal, because unchanged values alone would not show that
            // the problem was left unchanged too.
            system.expectOptimal();
        }
        {
            SCOPED_TRACE("a required constraint removed, then suggested again");
            system.removeRequired();
            // Fresh suggestions make the solver move through the region the removed constraint had
            // closed off, where leftovers of it would show.
            system.suggestAll();
            system.expectOptimal();
        }
    }
}

}  // namespace
