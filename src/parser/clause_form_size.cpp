/*
 * Counts the clauses and literals of a formula's clause form without building it. For every
 * subformula it carries a pair of sizes, one for the subformula's own clause form and one for its
 * negation's, through a single post-order pass of rebuild_post_order. A negation just swaps the
 * pair. Each connective expresses its positive and negative forms as conjunctions (both) and
 * disjunctions (either) of its operands' pairs. All arithmetic saturates at 2^64 - 1.
 */
#include "parser/clause_form_size.h"

#include <limits>

#include "parser/formula_rebuild.h"

namespace kestrimund {
namespace {

constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max();

// Saturating add: the test a > max - b cannot itself overflow.
std::uint64_t add(std::uint64_t a, std::uint64_t b) { return a > kSaturated - b ? kSaturated : a + b; }
std::uint64_t multiply(std::uint64_t a, std::uint64_t b) {
  std::uint64_t product;
  // __builtin_mul_overflow reports overflow instead of wrapping, so a huge product stays at
  // kSaturated.
  return __builtin_mul_overflow(a, b, &product) ? kSaturated : product;
}

// A conjunction's clauses are those of its operands.
ClauseFormSize both(ClauseFormSize a, ClauseFormSize b) { return {add(a.clauses, b.clauses), add(a.literals, b.literals)}; }
// A disjunction's clauses join every clause of one operand with every
// clause of the other.
ClauseFormSize either(ClauseFormSize a, ClauseFormSize b) {
  // Example: a with 2 clauses and 3 literals and b with 3 clauses and 4 literals give 2 * 3 = 6
  // clauses. Each clause of a appears in 3 of them and each clause of b in 2, so there are 3 * 3 +
  // 4 * 2 = 17 literals.
  return {multiply(a.clauses, b.clauses), add(multiply(a.literals, b.clauses), multiply(b.literals, a.clauses))};
}

// The clause forms of a subformula and of its negation.
struct SignedSizes {
  ClauseFormSize positive;
  ClauseFormSize negative;
};

SignedSizes combine(Connective connective, const SignedSizes& a, const SignedSizes& b) {
  const ClauseFormSize &ap = a.positive, &an = a.negative, &bp = b.positive, &bn = b.negative;
  switch (connective) {
    case Connective::And: return {both(ap, bp), either(an, bn)};
    case Connective::Or: return {either(ap, bp), both(an, bn)};
    case Connective::Implies: return {either(an, bp), both(ap, bn)};
    case Connective::Nand: return {either(an, bn), both(ap, bp)};
    case Connective::Nor: return {both(an, bn), either(ap, bp)};
    // A <-> B is (~A | B) & (A | ~B), and its negation is (A & ~B) | (~A & B).
    case Connective::Iff: return {both(either(an, bp), either(ap, bn)), either(both(ap, bn), both(an, bp))};
    case Connective::Xor: return {either(both(ap, bn), both(an, bp)), both(either(an, bp), either(ap, bn))};
  }
  throw InternalError("clause form size: unknown connective");
}

struct SizeRules {
  using Item = const Formula*;
  using Join = FormulaShape;
  using Value = SignedSizes;

  void expand(const Formula* f, RebuildSteps<SizeRules>& steps) {
    if (std::holds_alternative<Formula::Atom>(f->node)) {
      // An atom and its negation are each one unit clause of one literal.
      steps.finish({{1, 1}, {1, 1}});
    } else if (const auto* n = std::get_if<Formula::Not>(&f->node)) {
      steps.descend(FormulaShape::negation(), n->operand.get());
    } else if (const auto* b = std::get_if<Formula::Binary>(&f->node)) {
      steps.descend(FormulaShape::binary(b->connective), b->left.get(), b->right.get());
    } else {
      // Skolem terms and dropped universals leave the clause form's size as
      // it is.
      steps.replace(std::get<Formula::Quantified>(f->node).body.get());
    }
  }

  SignedSizes join(const FormulaShape& shape, std::span<SignedSizes> children) {
    if (shape.kind == FormulaShape::Kind::Not) return {children[0].negative, children[0].positive};
    return combine(shape.connective, children[0], children[1]);
  }
};

}  // namespace

ClauseFormSize clause_form_size(const Formula& formula) {
  SizeRules rules;
  return rebuild_post_order(&formula, rules)->positive;
}

}  // namespace kestrimund
