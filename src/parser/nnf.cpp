/*
 * Converts a formula to negation normal form by pushing every negation down onto the atoms. Each
 * NnfItem pairs a subformula with the parity of the negations above it. rebuild_post_order hands
 * items to NnfRules::expand, which does one of four things. It finishes an atom, negated when the
 * parity is odd. It strips a Not by flipping the parity. It flips a quantifier under odd parity.
 * It rewrites a binary connective into And or Or, passing a parity to each side. Iff and Xor are
 * rewritten into And/Or forms and fed back in as new items.
 */
#include "parser/nnf.h"

#include "parser/formula_rebuild.h"

namespace kestrimund {
namespace {

// A subformula and whether it stands under an odd number of negations.
struct NnfItem {
  Formula formula;
  bool negated;
};

struct NnfRules : FormulaRules {
  using Item = NnfItem;

  // Decides one item. The result either finishes it, replaces it with a new item that is expanded
  // again, or descends into children that are joined under the given shape.
  void expand(NnfItem& item, RebuildSteps<NnfRules>& steps) {
    auto& [f, neg] = item;
    if (std::holds_alternative<Formula::Atom>(f.node)) {
      steps.finish(neg ? make_not(std::move(f)) : std::move(f));
      return;
    }
    if (auto* n = std::get_if<Formula::Not>(&f.node)) {
      // Double negation cancels. Take Not(Not(p)) with parity false: the outer Not gives Not(p)
      // with parity true, then the inner one gives p with parity false.
      steps.replace({take(n->operand), !neg});
      return;
    }
    if (auto* q = std::get_if<Formula::Quantified>(&f.node)) {
      Quantifier quantifier = q->quantifier;
      // Under odd parity, Not(forall X. p) becomes exists X. Not(p), and Not(exists X. p) becomes
      // forall X. Not(p).
      if (neg) quantifier = quantifier == Quantifier::Forall ? Quantifier::Exists : Quantifier::Forall;
      steps.descend(FormulaShape::quantified(quantifier, q->variable), {take(q->body), neg});
      return;
    }
    auto& b = std::get<Formula::Binary>(f.node);
    Formula a = take(b.left);
    Formula c = take(b.right);
    const Connective And = Connective::And, Or = Connective::Or;
    auto both = [&](Connective join, bool a_negated, bool c_negated) {
      steps.descend(FormulaShape::binary(join), {std::move(a), a_negated}, {std::move(c), c_negated});
    };
    switch (b.connective) {
      case Connective::And: return both(neg ? Or : And, neg, neg);
      case Connective::Or: return both(neg ? And : Or, neg, neg);
      // a => c is Or(Not a, c). Its negation is And(a, Not c).
      case Connective::Implies: return neg ? both(And, false, true) : both(Or, true, false);
      // Nand(a, c) unnegated is Or(Not a, Not c). Negated, it is And(a, c).
      case Connective::Nand: return neg ? both(And, false, false) : both(Or, true, true);
      case Connective::Nor: return neg ? both(Or, false, false) : both(And, true, true);
      case Connective::Iff:
      case Connective::Xor: {
        // Iff: And(Or(a-, b+), Or(a+, b-)); its negation and Xor:
        // Or(And(a+, b-), And(a-, b+)). Negated Xor is Iff's form. The
        // second part works on copies.
        Formula a2 = deep_copy(a);
        Formula c2 = deep_copy(c);
        // This picks Iff's form for an unnegated Iff or a negated Xor. The new item carries parity
        // false because the negation is already absorbed by the choice of form. Its inner Not
        // nodes are pushed down when the item is expanded again.
        if ((b.connective == Connective::Iff) != neg) {
          steps.replace({make_and(make_or(make_not(std::move(a)), std::move(c)),
                                  make_or(std::move(a2), make_not(std::move(c2)))),
                         false});
        } else {
          steps.replace({make_or(make_and(std::move(a), make_not(std::move(c))),
                                 make_and(make_not(std::move(a2)), std::move(c2))),
                         false});
        }
        return;
      }
    }
  }
};

}  // namespace

std::optional<Formula> to_nnf(Formula formula, const LoadDeadline& deadline) {
  NnfRules rules;
  return rebuild_post_order(NnfItem{std::move(formula), false}, rules, deadline);
}

// This dereferences the result, so it relies on rebuild_post_order always producing a formula when
// no deadline is given.
Formula to_nnf(Formula formula) { return *to_nnf(std::move(formula), std::nullopt); }

}  // namespace kestrimund
