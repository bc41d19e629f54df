/*
 * Rewrites a formula so that each equivalence or exclusive or whose operands, once rewritten,
 * contain a quantifier becomes a fresh definition atom over those operands' free variables.
 * Polarity is passed down: it flips under a negation, on the left of an implication and on both
 * sides of Nand and Nor, and becomes Both inside either operand of Iff or Xor. define_equivalence
 * then emits only the defining implications that the occurrence's polarity needs: two for
 * Positive, two for Negative and four for Both. The walk recurses once per node, so its stack
 * depth follows the formula's depth.
 */
#include "parser/definitional_naming.h"

#include <algorithm>

#include "parser/rename_apart.h"

namespace kestrimund {

Polarity flip(Polarity p) {
  switch (p) {
    case Polarity::Positive: return Polarity::Negative;
    case Polarity::Negative: return Polarity::Positive;
    case Polarity::Both: return Polarity::Both;
  }
  // Reached only for a value outside the three enumerators, which is returned unchanged.
  return p;
}

// Atoms never count, so a definition atom that replaced a quantified equivalence hides that
// quantifier from an enclosing test.
bool contains_quantifier(const Formula& f) {
  if (std::holds_alternative<Formula::Quantified>(f.node)) return true;
  if (const auto* n = std::get_if<Formula::Not>(&f.node)) return contains_quantifier(*n->operand);
  if (const auto* b = std::get_if<Formula::Binary>(&f.node)) {
    return contains_quantifier(*b->left) || contains_quantifier(*b->right);
  }
  return false;
}

// Children are rewritten before the node is tested, so inner equivalences are named first and the
// test at this node sees their atoms.
Formula name_equivalences(CnfContext& context, Formula f, Polarity p, std::vector<Formula>& definitions) {
  if (std::holds_alternative<Formula::Atom>(f.node)) return f;
  if (auto* n = std::get_if<Formula::Not>(&f.node)) {
    return make_not(name_equivalences(context, std::move(*n->operand), flip(p), definitions));
  }
  if (auto* q = std::get_if<Formula::Quantified>(&f.node)) {
    return make_quantified(q->quantifier, q->variable,
                           name_equivalences(context, std::move(*q->body), p, definitions));
  }
  // The remaining alternative must be Binary; any other node would make std::get throw.
  auto& b = std::get<Formula::Binary>(f.node);
  Polarity left_p = p;
  Polarity right_p = p;
  switch (b.connective) {
    case Connective::And:
    case Connective::Or:
      break;
    case Connective::Implies:
      left_p = flip(p);
      break;
    case Connective::Nand:
    case Connective::Nor:
      // Nand is not-both and Nor is neither, so both operands sit under a negation.
      left_p = right_p = flip(p);
      break;
    case Connective::Iff:
    case Connective::Xor:
      left_p = right_p = Polarity::Both;
      break;
  }
  Formula l = name_equivalences(context, std::move(*b.left), left_p, definitions);
  Formula r = name_equivalences(context, std::move(*b.right), right_p, definitions);
  bool named = (b.connective == Connective::Iff || b.connective == Connective::Xor) &&
               (contains_quantifier(l) || contains_quantifier(r));
  if (!named) return make_binary(b.connective, std::move(l), std::move(r));
  if (b.connective == Connective::Iff) return define_equivalence(context, std::move(l), std::move(r), p, definitions);
  // Xor is named as the negation of the definition of l <=> r, and that inner Iff sits under a
  // negation, so it gets the flipped polarity; Both stays Both.
  return make_not(define_equivalence(context, std::move(l), std::move(r), flip(p), definitions));
}

Formula define_equivalence(CnfContext& context, Formula l, Formula r, Polarity p, std::vector<Formula>& definitions) {
  TermBank& bank = context.bank;
  // The union of both operands' free variables, without duplicates and sorted by name text, so
  // that free variables Y and X give the atom def(X, Y).
  std::vector<NameId> names = free_variables(bank, l);
  for (NameId name : free_variables(bank, r)) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  std::sort(names.begin(), names.end(),
            [&](NameId a, NameId b) { return bank.names().text(a) < bank.names().text(b); });
  // Drawn from the symbols shared across the load, so every definition predicate of one load is
  // distinct.
  NameId predicate = context.symbols.next_definition(bank);
  std::vector<TermId> args;
  args.reserve(names.size());
  for (NameId name : names) args.push_back(bank.variable(name));
  const AtomId def = bank.atom(predicate, args);

  // Positive needs def => (l <=> r), written as def => (l => r) and def => (r => l); each operand
  // appears twice, so each defining formula gets its own deep copy.
  if (p == Polarity::Positive || p == Polarity::Both) {
    definitions.push_back(universal_closure(
        make_implies(make_atom(def), make_implies(deep_copy(l), deep_copy(r))), names));
    definitions.push_back(universal_closure(
        make_implies(make_atom(def), make_implies(deep_copy(r), deep_copy(l))), names));
  }
  // Negative needs (l <=> r) => def: both true or both false imply def.
  if (p == Polarity::Negative || p == Polarity::Both) {
    definitions.push_back(
        universal_closure(make_implies(make_and(deep_copy(l), deep_copy(r)), make_atom(def)), names));
    definitions.push_back(universal_closure(
        make_implies(make_and(make_not(deep_copy(l)), make_not(deep_copy(r))), make_atom(def)), names));
  }
  return make_atom(def);
}

}  // namespace kestrimund
