// The tableau: Badros, Borning and Stuckey's Cassowary, in the augmented simplex form.
//
// Every constraint becomes one equation over symbols: the user's variables (unrestricted), slacks
// (>= 0) for inequalities, pairs of errors (>= 0) for the miss of a non-required constraint, and
// dummies (fixed at 0) that only mark a required equality so that it can be removed again. The
// tableau holds those equations solved for one basic symbol each, "basic = constant + sum of
// coefficient x parametric symbol"; parametric symbols are 0, so a basic symbol's value is its
// row's constant. The objective is the sum of weight x error over every error symbol, written in
// the parametric symbols like the rows.
//
// Invariants between calls:
// - feasible: every row of a slack or error has a constant >= 0;
// - optimal: no parametric slack or error has a negative objective coefficient;
// - a user variable that is parametric appears only in rows of user variables, never in a row of
//   a slack, error or dummy nor in the objective, because whenever a new equation contains one it
//   is made basic; so ratio tests, which look only at the rows of restricted symbols, never need
//   to bound a user variable;
// - a dummy is basic only in a row that holds nothing but dummies and the constant 0, so pivots on
//   slacks and errors never touch it.
// Pivots follow Bland's rule (lowest symbol id on every choice), in the primal and in the dual
// simplex alike, so that the degenerate pivots that layouts are full of cannot cycle.
#include "toolkit/solver/solver.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>

namespace duoglance::solver {

Variable::Variable(std::string name) : data_(std::make_shared<Data>(Data{std::move(name), 0.0})) {}

double Expression::value() const noexcept {
    double sum = constant_;
    for (const Term& term : terms_) {
        sum += term.value();
    }
    return sum;
}

Term operator*(const Variable& variable, double coefficient) {
    return Term(variable, coefficient);
}
Term operator*(double coefficient, const Variable& variable) {
    return Term(variable, coefficient);
}
Term operator/(const Variable& variable, double divisor) {
    return Term(variable, 1.0 / divisor);
}
Term operator-(const Variable& variable) {
    return Term(variable, -1.0);
}
Term operator*(const Term& term, double factor) {
    return Term(term.variable(), term.coefficient() * factor);
}
Term operator*(double factor, const Term& term) {
    return term * factor;
}
Term operator/(const Term& term, double divisor) {
    return term * (1.0 / divisor);
}
Term operator-(const Term& term) {
    return term * -1.0;
}

Expression operator*(const Expression& expression, double factor) {
    std::vector<Term> terms;
    terms.reserve(expression.terms().size());
    for (const Term& term : expression.terms()) {
        terms.push_back(term * factor);
    }
    return Expression(std::move(terms), expression.constant() * factor);
}
Expression operator*(double factor, const Expression& expression) {
    return expression * factor;
}
Expression operator/(const Expression& expression, double divisor) {
    return expression * (1.0 / divisor);
}
Expression operator-(const Expression& expression) {
    return expression * -1.0;
}

Expression operator+(const Expression& a, const Expression& b) {
    std::vector<Term> terms = a.terms();
    terms.insert(terms.end(), b.terms().begin(), b.terms().end());
    return Expression(std::move(terms), a.constant() + b.constant());
}
Expression operator-(const Expression& a, const Expression& b) {
    return a + -b;
}

namespace {

Expression reduced(const Expression& expression) {
    std::vector<Term> terms;
    std::unordered_map<Variable, std::size_t> index;
    for (const Term& term : expression.terms()) {
        auto [it, inserted] = index.try_emplace(term.variable(), terms.size());
        if (inserted) {
            terms.push_back(term);
        } else {
            terms[it->second] =
                Term(term.variable(), terms[it->second].coefficient() + term.coefficient());
        }
    }
    std::erase_if(terms, [](const Term& term) { return term.coefficient() == 0.0; });
    return Expression(std::move(terms), expression.constant());
}

}  // namespace

Constraint::Constraint(const Expression& expression, RelationalOperator op, double strength)
    : data_(std::make_shared<const Data>(Data{reduced(expression), op, strength::clip(strength)})) {
}

namespace {

// Row coefficients and constants closer to 0 than this are 0. Coefficients are ratios of the
// constraints' own coefficients and constants are in the constraints' units (pixels in a layout),
// so rounding leaves them far below it, while anything meaningful is far above.
constexpr double kEpsilon = 1e-8;

double snapped(double x) {
    return std::abs(x) < kEpsilon ? 0.0 : x;
}

enum class Kind {
    external,  // a user's Variable, unrestricted in sign
    slack,     // >= 0: turns an inequality into an equation; the artificial symbol is one too
    error,     // >= 0: by how much a non-required constraint misses, weighted in the objective
    dummy,     // fixed at 0: marks a required equality; never enters the basis
};

struct Symbol {
    std::uint64_t id = 0;  // 0: none
    Kind kind = Kind::external;

    bool valid() const { return id != 0; }
    // Slacks and errors are the symbols that simplex pivots may move.
    bool pivotable() const { return kind == Kind::slack || kind == Kind::error; }
    friend bool operator<(Symbol a, Symbol b) { return a.id < b.id; }
    friend bool operator==(Symbol a, Symbol b) { return a.id == b.id; }
};

// "basic = constant + sum of cells". Ordered by symbol id, which makes every scan a Bland scan.
struct Row {
    double constant = 0.0;
    std::map<Symbol, double> cells;

    double coefficient(Symbol symbol) const {
        auto it = cells.find(symbol);
        return it == cells.end() ? 0.0 : it->second;
    }
    void add(Symbol symbol, double coefficient) {
        auto [it, inserted] = cells.try_emplace(symbol, coefficient);
        if (!inserted) {
            it->second += coefficient;
        }
        if (snapped(it->second) == 0.0) {
            cells.erase(it);
        }
    }
    void add(const Row& other, double factor) {
        constant = snapped(constant + factor * other.constant);
        for (const auto& [symbol, coefficient] : other.cells) {
            add(symbol, factor * coefficient);
        }
    }
    void scale(double factor) {
        constant = snapped(constant * factor);
        for (auto& cell : cells) {
            cell.second *= factor;
        }
    }
    // From "0 = this row" to "subject = this row".
    void solveFor(Symbol subject) {
        auto it = cells.find(subject);
        double coefficient = it->second;
        cells.erase(it);
        scale(-1.0 / coefficient);
    }
    // From "basic = this row" to "subject = this row".
    void solveFor(Symbol basic, Symbol subject) {
        add(basic, -1.0);
        solveFor(subject);
    }
    void substitute(Symbol symbol, const Row& row) {
        auto it = cells.find(symbol);
        if (it != cells.end()) {
            double coefficient = it->second;
            cells.erase(it);
            add(row, coefficient);
        }
    }
};

// A weight kept as its strong, medium and weak parts, weight = 1e6 part[0] + 1e3 part[1] +
// part[2]; pivots combine each part only with the same part of other weights. The layout mixes
// 1001000999 with 0.01 in one objective. As one double, a weight near 1e9 that cancels leaves
// rounding of about 1e-7 (the spacing of doubles there), which an absolute tolerance fine enough
// to respect weights of 0.01 takes for a real reduced cost: spurious pivots follow, and ties
// between weak costs are decided by rounding. Kept apart, the strong and medium parts cancel to
// exact zeros and the weak part keeps its own precision. The parts are summed only to take a
// sign, so the solver minimises the plain sum of strength x |error|, not a lexicographic order.
struct Cost {
    std::array<double, 3> part{};

    bool zero() const { return part[0] == 0.0 && part[1] == 0.0 && part[2] == 0.0; }
};

constexpr std::array<double, 3> kPartScale{1e6, 1e3, 1.0};

// A part that cancels to within this fraction of its operands is 0: rounding leaves about 1e-16
// of them, while a part that truly is not 0 is a sum of weights times row coefficients, far
// larger.
constexpr double kCostTolerance = 1e-9;

// A strength below required split into parts, each at most 1000 but for the weak part, which
// takes the rest; their packed sum is the strength again.
Cost costOf(double strength) {
    Cost cost;
    double rest = strength;
    for (std::size_t i = 0; i < 2; ++i) {
        cost.part[i] = std::min(std::floor(rest / kPartScale[i]), 1000.0);
        rest -= cost.part[i] * kPartScale[i];
    }
    cost.part[2] = rest;
    return cost;
}

// a + factor x b, part by part.
Cost plusScaled(const Cost& a, const Cost& b, double factor) {
    Cost sum;
    for (std::size_t i = 0; i < 3; ++i) {
        double x = a.part[i];
        double y = factor * b.part[i];
        double s = x + y;
        sum.part[i] = std::abs(s) <= kCostTolerance * (1.0 + std::abs(x) + std::abs(y)) ? 0.0 : s;
    }
    return sum;
}

// The sign of the packed weight. Parts that cancelled are exact zeros by now, so what is left is
// compared with the rounding of the sum itself.
int signOf(const Cost& cost) {
    double value = 0.0;
    double size = 0.0;
    for (std::size_t i = 0; i < 3; ++i) {
        value += kPartScale[i] * cost.part[i];
        size += kPartScale[i] * std::abs(cost.part[i]);
    }
    if (std::abs(value) <= 1e-12 * size) {
        return 0;
    }
    return value < 0.0 ? -1 : 1;
}

// The objective, or the artificial one while a required constraint is brought in. Its constant
// is never needed, so it is not kept.
struct CostRow {
    std::map<Symbol, Cost> cells;

    Cost coefficient(Symbol symbol) const {
        auto it = cells.find(symbol);
        return it == cells.end() ? Cost{} : it->second;
    }
    void add(Symbol symbol, const Cost& cost, double factor) {
        Cost sum = plusScaled(coefficient(symbol), cost, factor);
        if (sum.zero()) {
            cells.erase(symbol);
        } else {
            cells[symbol] = sum;
        }
    }
    // this += factor x cost x row, the row's constant left out.
    void add(const Row& row, const Cost& cost, double factor) {
        for (const auto& [symbol, coefficient] : row.cells) {
            add(symbol, cost, factor * coefficient);
        }
    }
    void substitute(Symbol symbol, const Row& row) {
        auto it = cells.find(symbol);
        if (it != cells.end()) {
            Cost cost = it->second;
            cells.erase(it);
            add(row, cost, 1.0);
        }
    }
};

// Not an error of the caller's: the tableau contradicts its own invariants.
[[noreturn]] void broken(const char* what) {
    throw Error(ErrorKind::unknown, std::string("constraint solver: ") + what);
}

struct ConstraintInfo {
    Symbol marker;  // the slack, dummy or first error that names the constraint in the tableau
    Symbol other;   // the second error of a non-required constraint, if any
    Cost weight;    // of each error symbol; zero for required constraints
};

struct EditInfo {
    Constraint constraint;  // variable - first suggestion = 0
    double suggested;
};

// What a failed addition must put back.
struct Tableau {
    std::map<Symbol, Row> rows;
    CostRow objective;
    std::unordered_map<Variable, Symbol> variables;
};

}  // namespace

class Solver::Impl {
public:
    void addConstraint(const Constraint& constraint) {
        if (constraints_.contains(constraint)) {
            throw DuplicateConstraintException("the constraint has already been added");
        }
        std::vector<Variable> created;
        auto forgetCreated = [&] {
            for (const Variable& variable : created) {
                t_.variables.erase(variable);
            }
        };
        ConstraintInfo info;
        Row row = rowOf(constraint, info, created);

        Symbol subject = subjectOf(row, info);
        if (subject.valid()) {
            addErrorsToObjective(info);
            row.solveFor(subject);
            substitute(subject, row, nullptr);
            t_.rows.emplace(subject, std::move(row));
        } else if (allDummies(row)) {
            if (row.constant != 0.0) {
                forgetCreated();
                throw UnsatisfiableConstraintException("the required constraint cannot be met");
            }
            // Redundant: implied by the required equalities already in.
            row.solveFor(info.marker);
            t_.rows.emplace(info.marker, std::move(row));
        } else {
            // Only a required constraint gets here: a non-required one always has a new error
            // symbol that can be its subject.
            Tableau saved = t_;
            if (!addWithArtificial(std::move(row))) {
                t_ = std::move(saved);
                forgetCreated();
                throw UnsatisfiableConstraintException("the required constraint cannot be met");
            }
        }
        constraints_.emplace(constraint, info);
        optimize(t_.objective);
    }

    void removeConstraint(const Constraint& constraint) {
        auto it = constraints_.find(constraint);
        if (it == constraints_.end()) {
            throw UnknownConstraintException("the constraint is not in the solver");
        }
        ConstraintInfo info = it->second;
        constraints_.erase(it);
        for (Symbol error : errorsOf(info)) {
            auto row = t_.rows.find(error);
            if (row != t_.rows.end()) {
                t_.objective.add(row->second, info.weight, -1.0);
            } else {
                t_.objective.add(error, info.weight, -1.0);
            }
        }
        eliminate(info.marker);
        if (info.other.valid()) {
            eliminate(info.other);
        }
        optimize(t_.objective);
    }

    bool hasConstraint(const Constraint& constraint) const {
        return constraints_.contains(constraint);
    }

    void addEditVariable(const Variable& variable, double strength) {
        if (edits_.contains(variable)) {
            throw DuplicateEditVariableException("the variable is already an edit variable");
        }
        if (strength::clip(strength) >= strength::required) {
            throw RequiredFailureException("an edit variable cannot be required");
        }
        double current = valueOf(variable);
        Constraint constraint(Expression(Term(variable), -current), OP_EQ, strength);
        addConstraint(constraint);
        edits_.emplace(variable, EditInfo{constraint, current});
    }

    void removeEditVariable(const Variable& variable) {
        auto it = edits_.find(variable);
        if (it == edits_.end()) {
            throw UnknownEditVariableException("the variable is not an edit variable");
        }
        removeConstraint(it->second.constraint);
        edits_.erase(it);
    }

    bool hasEditVariable(const Variable& variable) const { return edits_.contains(variable); }

    void suggestValue(const Variable& variable, double value) {
        auto it = edits_.find(variable);
        if (it == edits_.end()) {
            throw UnknownEditVariableException("the variable is not an edit variable");
        }
        double delta = value - it->second.suggested;
        it->second.suggested = value;
        // The edit's equation is "variable - suggested - plus + minus = 0". A new suggestion, d
        // higher, is the same equation in plus' = plus - d, or in minus' = minus + d: substitute
        // whichever is basic, else plus in every row that holds it. The reduced costs do not
        // change, so the tableau stays optimal and only feasibility can be lost.
        const ConstraintInfo& info = constraints_.at(it->second.constraint);
        if (auto plus = t_.rows.find(info.marker); plus != t_.rows.end()) {
            plus->second.constant = snapped(plus->second.constant - delta);
        } else if (auto minus = t_.rows.find(info.other); minus != t_.rows.end()) {
            minus->second.constant = snapped(minus->second.constant + delta);
        } else {
            for (auto& [basic, row] : t_.rows) {
                row.constant = snapped(row.constant + row.coefficient(info.marker) * delta);
            }
        }
        dualOptimize();
    }

    template <class Store>
    void storeValues(Store store) const {
        for (const auto& [variable, symbol] : t_.variables) {
            auto row = t_.rows.find(symbol);
            store(variable, row == t_.rows.end() ? 0.0 : row->second.constant + 0.0);
        }
    }

private:
    Symbol newSymbol(Kind kind) { return Symbol{nextId_++, kind}; }

    Symbol symbolOf(const Variable& variable, std::vector<Variable>& created) {
        auto [it, inserted] = t_.variables.try_emplace(variable, Symbol{});
        if (inserted) {
            it->second = newSymbol(Kind::external);
            created.push_back(variable);
        }
        return it->second;
    }

    double valueOf(const Variable& variable) const {
        auto symbol = t_.variables.find(variable);
        if (symbol == t_.variables.end()) {
            return 0.0;
        }
        auto row = t_.rows.find(symbol->second);
        return row == t_.rows.end() ? 0.0 : row->second.constant;
    }

    static std::vector<Symbol> errorsOf(const ConstraintInfo& info) {
        std::vector<Symbol> errors;
        for (Symbol symbol : {info.marker, info.other}) {
            if (symbol.valid() && symbol.kind == Kind::error) {
                errors.push_back(symbol);
            }
        }
        return errors;
    }

    // The constraint as "0 = row" over parametric symbols, with its own new symbols added:
    //   required  e = 0:  e + dummy                     e >= 0:  e - slack
    //   weighted  e = 0:  e - plus + minus (errors)     e >= 0:  e - slack + minus
    // where e <= 0 is taken as -e >= 0. Plus and minus are the miss above and below.
    Row rowOf(const Constraint& constraint, ConstraintInfo& info, std::vector<Variable>& created) {
        const Expression& expression = constraint.expression();
        double sign = constraint.op() == OP_LE ? -1.0 : 1.0;
        Row row;
        row.constant = snapped(sign * expression.constant());
        for (const Term& term : expression.terms()) {
            Symbol symbol = symbolOf(term.variable(), created);
            if (auto basic = t_.rows.find(symbol); basic != t_.rows.end()) {
                row.add(basic->second, sign * term.coefficient());
            } else {
                row.add(symbol, sign * term.coefficient());
            }
        }
        bool required = constraint.strength() >= strength::required;
        if (!required) {
            info.weight = costOf(constraint.strength());
        }
        if (constraint.op() == OP_EQ) {
            if (required) {
                info.marker = newSymbol(Kind::dummy);
                row.add(info.marker, 1.0);
            } else {
                info.marker = newSymbol(Kind::error);
                info.other = newSymbol(Kind::error);
                row.add(info.marker, -1.0);
                row.add(info.other, 1.0);
            }
        } else {
            info.marker = newSymbol(Kind::slack);
            row.add(info.marker, -1.0);
            if (!required) {
                info.other = newSymbol(Kind::error);
                row.add(info.other, 1.0);
            }
        }
        return row;
    }

    // The symbol to solve the new row for without losing feasibility: a user variable (its sign
    // is free, and by the invariant it appears in no restricted row), or else one of the
    // constraint's own new slacks or errors whose value would come out >= 0 (it appears nowhere
    // else yet). None: the row needs the artificial symbol, or holds only dummies.
    static Symbol subjectOf(const Row& row, const ConstraintInfo& info) {
        for (const auto& [symbol, coefficient] : row.cells) {
            if (symbol.kind == Kind::external) {
                return symbol;
            }
        }
        for (Symbol symbol : {info.marker, info.other}) {
            if (symbol.valid() && symbol.pivotable()) {
                double coefficient = row.coefficient(symbol);
                if (row.constant == 0.0 || (row.constant < 0.0) != (coefficient < 0.0)) {
                    return symbol;
                }
            }
        }
        return Symbol{};
    }

    static bool allDummies(const Row& row) {
        return std::all_of(row.cells.begin(), row.cells.end(),
                           [](const auto& cell) { return cell.first.kind == Kind::dummy; });
    }

    void addErrorsToObjective(const ConstraintInfo& info) {
        for (Symbol error : errorsOf(info)) {
            t_.objective.add(error, info.weight, 1.0);
        }
    }

    // Phase one: a new symbol a >= 0 with "a = row" (the row turned to a constant >= 0) is
    // minimised; the constraint can be met if and only if a reaches 0. False leaves the tableau
    // changed; the caller restores it.
    bool addWithArtificial(Row row) {
        if (row.constant < 0.0) {
            row.scale(-1.0);
        }
        Symbol artificial = newSymbol(Kind::slack);
        CostRow phaseOne;
        for (const auto& [symbol, coefficient] : row.cells) {
            phaseOne.cells[symbol] = Cost{{0.0, 0.0, coefficient}};
        }
        t_.rows.emplace(artificial, std::move(row));
        optimize(phaseOne);

        auto basic = t_.rows.find(artificial);
        if (basic != t_.rows.end()) {
            if (basic->second.constant > 0.0) {
                return false;
            }
            Row last = std::move(basic->second);
            t_.rows.erase(basic);
            if (!last.cells.empty()) {
                // A degenerate pivot (the constant is 0) takes the artificial symbol out. A dummy
                // only when nothing else is there, so that a basic dummy's row holds dummies only.
                auto entering =
                    std::find_if(last.cells.begin(), last.cells.end(),
                                 [](const auto& cell) { return cell.first.pivotable(); });
                Symbol subject =
                    entering != last.cells.end() ? entering->first : last.cells.begin()->first;
                last.solveFor(artificial, subject);
                substitute(subject, last, nullptr);
                t_.rows.emplace(subject, std::move(last));
            }
        }
        // Parametric now and held at 0 for good: its column goes.
        for (auto& [symbol, r] : t_.rows) {
            r.cells.erase(artificial);
        }
        t_.objective.cells.erase(artificial);
        return true;
    }

    void substitute(Symbol symbol, const Row& row, CostRow* extra) {
        for (auto& [basic, r] : t_.rows) {
            r.substitute(symbol, row);
        }
        t_.objective.substitute(symbol, row);
        if (extra != nullptr) {
            extra->substitute(symbol, row);
        }
    }

    void pivot(Symbol entering, Symbol leaving, CostRow* extra) {
        auto node = t_.rows.extract(leaving);
        Row row = std::move(node.mapped());
        row.solveFor(leaving, entering);
        substitute(entering, row, extra);
        t_.rows.emplace(entering, std::move(row));
    }

    // Primal simplex, keeping the rows feasible. The pivots keep the solver's objective in step
    // when the one minimised is the artificial one.
    void optimize(CostRow& objective) {
        for (;;) {
            Symbol entering;
            for (const auto& [symbol, cost] : objective.cells) {
                if (symbol.pivotable() && signOf(cost) < 0) {
                    entering = symbol;
                    break;
                }
            }
            if (!entering.valid()) {
                return;
            }
            Symbol leaving;
            double best = 0.0;
            for (const auto& [basic, row] : t_.rows) {
                double coefficient = row.coefficient(entering);
                if (!basic.pivotable() || coefficient >= 0.0) {
                    continue;
                }
                double ratio = std::max(row.constant, 0.0) / -coefficient;
                if (!leaving.valid() || ratio < best) {
                    leaving = basic;
                    best = ratio;
                }
            }
            if (!leaving.valid()) {
                // Every objective is a sum of weights times symbols >= 0.
                broken("the objective is unbounded");
            }
            pivot(entering, leaving, &objective == &t_.objective ? nullptr : &objective);
        }
    }

    // Dual simplex: the objective is optimal, some rows are not feasible. Each pivot makes the
    // lowest infeasible row's symbol parametric (0) and brings in the symbol whose reduced cost
    // rises least for it, so the objective stays optimal throughout.
    void dualOptimize() {
        for (;;) {
            auto infeasible = std::find_if(t_.rows.begin(), t_.rows.end(), [](const auto& entry) {
                return entry.first.pivotable() && entry.second.constant < 0.0;
            });
            if (infeasible == t_.rows.end()) {
                break;
            }
            Symbol entering;
            Cost best;
            for (const auto& [symbol, coefficient] : infeasible->second.cells) {
                if (!symbol.pivotable() || coefficient <= 0.0) {
                    continue;
                }
                Cost ratio =
                    plusScaled(Cost{}, t_.objective.coefficient(symbol), 1.0 / coefficient);
                if (!entering.valid() || signOf(plusScaled(ratio, best, -1.0)) < 0) {
                    entering = symbol;
                    best = ratio;
                }
            }
            if (!entering.valid()) {
                // Suggestions are never required, so some error can always take up the miss.
                broken("a suggestion made the required constraints infeasible");
            }
            pivot(entering, infeasible->first, nullptr);
        }
        // Bland's rule and the tolerances keep the dual optimal; this only confirms it.
        optimize(t_.objective);
    }

    // Takes a symbol that no remaining constraint uses out of the tableau, which drops the
    // constraint it stood for. A basic one: its row goes. A parametric one is first made basic
    // through the row that limits it most tightly, so the rest stays feasible: a dummy row (only
    // dummies, all 0), else the restricted row that reaches 0 first as the symbol rises, else as
    // it falls, else a user variable's row, which has no bound.
    void eliminate(Symbol symbol) {
        if (t_.rows.erase(symbol) > 0) {
            return;
        }
        Symbol dummyRow, upLimit, downLimit, freeRow;
        double upBest = 0.0;
        double downBest = 0.0;
        for (const auto& [basic, row] : t_.rows) {
            double coefficient = row.coefficient(symbol);
            if (coefficient == 0.0) {
                continue;
            }
            double ratio = std::max(row.constant, 0.0) / std::abs(coefficient);
            if (basic.kind == Kind::dummy) {
                if (!dummyRow.valid()) {
                    dummyRow = basic;
                }
            } else if (basic.kind == Kind::external) {
                if (!freeRow.valid()) {
                    freeRow = basic;
                }
            } else if (coefficient < 0.0) {
                if (!upLimit.valid() || ratio < upBest) {
                    upLimit = basic;
                    upBest = ratio;
                }
            } else if (!downLimit.valid() || ratio < downBest) {
                downLimit = basic;
                downBest = ratio;
            }
        }
        Symbol leaving = dummyRow.valid()    ? dummyRow
                         : upLimit.valid()   ? upLimit
                         : downLimit.valid() ? downLimit
                                             : freeRow;
        if (leaving.valid()) {
            pivot(symbol, leaving, nullptr);
            t_.rows.erase(symbol);
        }
    }

    Tableau t_;
    std::unordered_map<Constraint, ConstraintInfo> constraints_;
    std::unordered_map<Variable, EditInfo> edits_;
    std::uint64_t nextId_ = 1;
};

Solver::Solver() : impl_(std::make_unique<Impl>()) {}
Solver::~Solver() = default;
Solver::Solver(Solver&&) noexcept = default;
Solver& Solver::operator=(Solver&&) noexcept = default;

void Solver::addConstraint(const Constraint& constraint) {
    impl_->addConstraint(constraint);
}
void Solver::removeConstraint(const Constraint& constraint) {
    impl_->removeConstraint(constraint);
}
bool Solver::hasConstraint(const Constraint& constraint) const {
    return impl_->hasConstraint(constraint);
}
void Solver::addEditVariable(const Variable& variable, double strength) {
    impl_->addEditVariable(variable, strength);
}
void Solver::removeEditVariable(const Variable& variable) {
    impl_->removeEditVariable(variable);
}
bool Solver::hasEditVariable(const Variable& variable) const {
    return impl_->hasEditVariable(variable);
}
void Solver::suggestValue(const Variable& variable, double value) {
    impl_->suggestValue(variable, value);
}
void Solver::updateVariables() {
    impl_->storeValues([](const Variable& variable, double value) { store(variable, value); });
}

}  // namespace duoglance::solver
