// A linear constraint solver of the Cassowary kind, incremental, for laying out windows.
//
// In: linear constraints over Variables, each "expression = 0", "<= 0" or ">= 0", required or
// weighted by a strength, and edit variables whose suggested values change often (a window being
// resized). Out: Solver::updateVariables() writes into every Variable it knows a solution that
// meets every required constraint exactly and, among those, minimises the sum over the
// non-required constraints and edit suggestions of strength x |error|. A new suggestion is met by
// re-optimising the current solution, not by solving again.
// Ownership: Variables and Constraints are handles; copies are the same variable or constraint.
// A Solver keeps those it was given alive and writes the solved values into the Variables.
// Failure: the exceptions below, for a constraint added twice or removed unknown, a required
// constraint that the required ones already in rule out, an edit variable added twice or at
// required strength, and an unknown edit variable removed or suggested. A call that throws leaves
// the solver as it was.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "errors/error.hpp"

namespace duoglance::solver {

using DuplicateEditVariableException = ErrorOf<ErrorKind::duplicateEditVariable>;
using DuplicateConstraintException = ErrorOf<ErrorKind::duplicateConstraint>;
using UnsatisfiableConstraintException = ErrorOf<ErrorKind::unsatisfiableConstraint>;
using RequiredFailureException = ErrorOf<ErrorKind::requiredFailure>;
using UnknownEditVariableException = ErrorOf<ErrorKind::unknownEditVariable>;
using UnknownConstraintException = ErrorOf<ErrorKind::unknownConstraint>;

// A strength is a plain number, the cost of one unit of error. Its strong, medium and weak parts
// of 0..1000 each are packed as strong * 1e6 + medium * 1e3 + weak; required is all three at 1000.
namespace strength {

constexpr double required = 1001001000.0;

constexpr double create(double strong, double medium, double weak, double weight = 1.0) {
    auto clipPart = [](double part) { return part < 0.0 ? 0.0 : part > 1000.0 ? 1000.0 : part; };
    return clipPart(strong * weight) * 1000000.0 + clipPart(medium * weight) * 1000.0 +
           clipPart(weak * weight);
}

constexpr double strong = create(1.0, 0.0, 0.0);
constexpr double medium = create(0.0, 1.0, 0.0);
constexpr double weak = create(0.0, 0.0, 1.0);

// At or above required counts as required; below 0 weighs nothing.
constexpr double clip(double value) {
    return value < 0.0 ? 0.0 : value > required ? required : value;
}

}  // namespace strength

class Variable {
public:
    Variable() : data_(std::make_shared<Data>()) {}
    explicit Variable(std::string name);

    const std::string& name() const noexcept { return data_->name; }
    // As written by the last Solver::updateVariables() that knew the variable; 0 before that.
    double value() const noexcept { return data_->value; }

    friend bool operator==(const Variable& a, const Variable& b) noexcept {
        return a.data_ == b.data_;
    }
    // Orders by identity, not by value or name.
    friend bool operator<(const Variable& a, const Variable& b) noexcept {
        return std::less<const void*>{}(a.data_.get(), b.data_.get());
    }
    std::size_t hash() const noexcept { return std::hash<const void*>{}(data_.get()); }

private:
    friend class Solver;
    struct Data {
        std::string name;
        double value = 0.0;
    };
    std::shared_ptr<Data> data_;
};

class Term {
public:
    Term(Variable variable, double coefficient = 1.0)
        : variable_(std::move(variable)), coefficient_(coefficient) {}

    const Variable& variable() const noexcept { return variable_; }
    double coefficient() const noexcept { return coefficient_; }
    double value() const noexcept { return coefficient_ * variable_.value(); }

private:
    Variable variable_;
    double coefficient_;
};

// Terms plus a constant. A variable may appear in several terms; they add up.
class Expression {
public:
    Expression(double constant = 0.0) : constant_(constant) {}
    Expression(const Variable& variable) : terms_{Term(variable)} {}
    Expression(Term term, double constant = 0.0) : terms_{std::move(term)}, constant_(constant) {}
    Expression(std::vector<Term> terms, double constant = 0.0)
        : terms_(std::move(terms)), constant_(constant) {}

    const std::vector<Term>& terms() const noexcept { return terms_; }
    double constant() const noexcept { return constant_; }
    double value() const noexcept;

private:
    std::vector<Term> terms_;
    double constant_ = 0.0;
};

Term operator*(const Variable& variable, double coefficient);
Term operator*(double coefficient, const Variable& variable);
Term operator/(const Variable& variable, double divisor);
Term operator-(const Variable& variable);
Term operator*(const Term& term, double factor);
Term operator*(double factor, const Term& term);
Term operator/(const Term& term, double divisor);
Term operator-(const Term& term);
Expression operator*(const Expression& expression, double factor);
Expression operator*(double factor, const Expression& expression);
Expression operator/(const Expression& expression, double divisor);
Expression operator-(const Expression& expression);
Expression operator+(const Expression& a, const Expression& b);
Expression operator-(const Expression& a, const Expression& b);

enum RelationalOperator { OP_LE, OP_GE, OP_EQ };

// "expression op 0". The strength is clipped by strength::clip; at required the constraint is
// hard, below it the constraint costs strength x |error|.
class Constraint {
public:
    Constraint(const Expression& expression, RelationalOperator op,
               double strength = strength::required);

    // The expression with the terms of each variable added into one, in order of first appearance.
    const Expression& expression() const noexcept { return data_->expression; }
    RelationalOperator op() const noexcept { return data_->op; }
    double strength() const noexcept { return data_->strength; }

    friend bool operator==(const Constraint& a, const Constraint& b) noexcept {
        return a.data_ == b.data_;
    }
    friend bool operator<(const Constraint& a, const Constraint& b) noexcept {
        return std::less<const void*>{}(a.data_.get(), b.data_.get());
    }
    std::size_t hash() const noexcept { return std::hash<const void*>{}(data_.get()); }

private:
    struct Data {
        Expression expression;
        RelationalOperator op;
        double strength;
    };
    std::shared_ptr<const Data> data_;
};

// Not copyable: two solvers would write into the same Variables. A moved-from Solver may only be
// assigned to or destroyed.
class Solver {
public:
    Solver();
    ~Solver();
    Solver(Solver&&) noexcept;
    Solver& operator=(Solver&&) noexcept;
    Solver(const Solver&) = delete;
    Solver& operator=(const Solver&) = delete;

    // Throws DuplicateConstraintException, or UnsatisfiableConstraintException for a required
    // constraint that cannot hold together with the required ones already in.
    void addConstraint(const Constraint& constraint);
    // Throws UnknownConstraintException.
    void removeConstraint(const Constraint& constraint);
    bool hasConstraint(const Constraint& constraint) const;

    // The variable then costs strength x |variable - suggested|. Until the first suggestion the
    // suggested value is the variable's current solved value (0 if the solver does not know it
    // yet), so adding an edit variable moves nothing. Throws DuplicateEditVariableException, or
    // RequiredFailureException when the strength clips to required.
    void addEditVariable(const Variable& variable, double strength);
    // Throws UnknownEditVariableException.
    void removeEditVariable(const Variable& variable);
    bool hasEditVariable(const Variable& variable) const;
    // Throws UnknownEditVariableException.
    void suggestValue(const Variable& variable, double value);

    // Writes the current solution into every variable the solver knows.
    void updateVariables();

private:
    class Impl;
    static void store(const Variable& variable, double value) { variable.data_->value = value; }
    std::unique_ptr<Impl> impl_;
};

}  // namespace duoglance::solver

template <>
struct std::hash<duoglance::solver::Variable> {
    std::size_t operator()(const duoglance::solver::Variable& v) const noexcept { return v.hash(); }
};

template <>
struct std::hash<duoglance::solver::Constraint> {
    std::size_t operator()(const duoglance::solver::Constraint& c) const noexcept {
        return c.hash();
    }
};
