#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "fol/term.h"

namespace kestrimund {

enum class Quantifier : std::uint8_t { Forall = 0, Exists = 1 };

// The two-operand connectives; Nand is not-both, Nor is neither.
enum class Connective : std::uint8_t { And, Or, Implies, Iff, Xor, Nand, Nor };

// The role keyword of a TPTP statement, in keyword order.
enum class FormulaRole : std::uint8_t {
  Axiom = 0,
  Hypothesis = 1,
  Definition = 2,
  Assumption = 3,
  Lemma = 4,
  Theorem = 5,
  Corollary = 6,
  Conjecture = 7,
  NegatedConjecture = 8,
};

// A first-order formula tree. Every node owns its children exclusively; the
// atoms and terms themselves live in the TermBank. Truth constants are the
// arity-0 atoms "$true" and "$false".
struct Formula {
  struct Atom {
    AtomId atom;
  };
  struct Not {
    std::unique_ptr<Formula> operand;
  };
  struct Binary {
    Connective connective;
    std::unique_ptr<Formula> left;
    std::unique_ptr<Formula> right;
  };
  // Binds exactly one variable; a quantifier over a list is a chain.
  struct Quantified {
    Quantifier quantifier;
    NameId variable;
    std::unique_ptr<Formula> body;
  };

  std::variant<Atom, Not, Binary, Quantified> node;
};

Formula make_atom(AtomId atom);
Formula make_not(Formula operand);
Formula make_binary(Connective connective, Formula left, Formula right);
inline Formula make_and(Formula l, Formula r) { return make_binary(Connective::And, std::move(l), std::move(r)); }
inline Formula make_or(Formula l, Formula r) { return make_binary(Connective::Or, std::move(l), std::move(r)); }
inline Formula make_implies(Formula l, Formula r) {
  return make_binary(Connective::Implies, std::move(l), std::move(r));
}
Formula make_quantified(Quantifier quantifier, NameId variable, Formula body);
Formula true_formula(TermBank& bank);
Formula false_formula(TermBank& bank);

bool is_true_formula(const TermBank& bank, const Formula& f);
bool is_false_formula(const TermBank& bank, const Formula& f);

Formula deep_copy(const Formula& f);

std::string_view connective_name(Connective connective);

// The one-line record form printed in failure reports, e.g.
// Quantified(Exists, Variable { name: "Y" }, Not(Atom(Atom { ... })))
std::string debug_formula(const TermBank& bank, const Formula& f);

}  // namespace kestrimund
