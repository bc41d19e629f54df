/*
 * Implements the four literal selectors on two shared helpers: maximal_literals keeps every
 * literal that no other literal exceeds, and negative_literal_weights lists the negative literals
 * with their weights. SelectUnique answers the maximal literal when it is alone and otherwise
 * defers to neg_max_weight, which picks the heaviest negative literal or falls back to the maximal
 * set. make_literal_selector maps a LiteralSelection to its selector.
 */
#include "selection/literal_selector.h"

#include "fol/term_queries.h"

namespace kestrimund {
namespace {

// Literal i exceeds literal b when it holds every variable of b at least as
// often and is heavier, or as heavy with a greater predicate name, or with
// the same name and a first deciding argument pair that is Greater.
// Incomparable argument pairs are passed over, so the relation need not be
// transitive.
bool exceeds(const TermBank& bank, const Literal& li, const VariableCounts& vars_i, const Literal& lb,
             const VariableCounts& vars_b, const KnuthBendixOrdering& ordering) {
  // A literal that lacks some variable of b, or holds it fewer times, never exceeds b, whatever
  // its weight.
  if (!vars_b.covered_by(vars_i)) return false;
  std::uint64_t wi = literal_weight(bank, li);
  std::uint64_t wb = literal_weight(bank, lb);
  if (wi != wb) return wi > wb;
  const TermNode& ai = bank.node(li.atom);
  const TermNode& ab = bank.node(lb.atom);
  // Names are ordered by their spelled text, not by their ids in the bank.
  if (ai.name != ab.name) return bank.names().text(ai.name) > bank.names().text(ab.name);
  // With the same name but different arities, only the shared argument positions are compared; if
  // none of them decides, the result is false.
  std::uint32_t common = ai.arity < ab.arity ? ai.arity : ab.arity;
  for (std::uint32_t k = 0; k < common; ++k) {
    TermOrdering r = ordering.compare(bank, ai.args[k], ab.args[k]);
    if (r == TermOrdering::Greater) return true;
    if (r == TermOrdering::Less) return false;
  }
  return false;
}

SelectedLiterals neg_max_weight(const TermBank& bank, const Clause& clause, const KnuthBendixOrdering& ordering) {
  auto weights = negative_literal_weights(bank, clause.literals);
  if (weights.empty()) return maximal_literals(bank, clause.literals, ordering);
  // Ties keep the earlier position because the test is strict: weights 5 at position 1, 7 at 3 and
  // 7 at 4 select position 3.
  std::uint32_t best = weights.front().first;
  std::uint64_t best_weight = weights.front().second;
  for (const auto& [position, weight] : weights) {
    if (weight > best_weight) {
      best = position;
      best_weight = weight;
    }
  }
  return {best};
}

}  // namespace

SelectedLiterals maximal_literals(const TermBank& bank, std::span<const Literal> literals,
                                  const KnuthBendixOrdering& ordering) {
  std::size_t n = literals.size();
  std::vector<VariableCounts> vars(n);
  // Variable counts are taken once per literal and reused by all n*(n-1) comparisons.
  for (std::size_t i = 0; i < n; ++i) count_variables(bank, literals[i].atom, vars[i]);
  SelectedLiterals result;
  for (std::size_t b = 0; b < n; ++b) {
    bool maximal = true;
    for (std::size_t i = 0; i < n && maximal; ++i) {
      if (i != b && exceeds(bank, literals[i], vars[i], literals[b], vars[b], ordering)) maximal = false;
    }
    // b rises through the loop, so positions come out ascending, and an empty clause gives an
    // empty result.
    if (maximal) result.push_back(static_cast<std::uint32_t>(b));
  }
  return result;
}

std::vector<std::pair<std::uint32_t, std::uint64_t>> negative_literal_weights(const TermBank& bank,
                                                                              std::span<const Literal> literals) {
  std::vector<std::pair<std::uint32_t, std::uint64_t>> weights;
  for (std::size_t i = 0; i < literals.size(); ++i) {
    if (!literals[i].polarity) weights.emplace_back(static_cast<std::uint32_t>(i), literal_weight(bank, literals[i]));
  }
  return weights;
}

SelectedLiterals SelectAll::select(const TermBank&, const Clause& clause) const {
  SelectedLiterals all(clause.literals.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint32_t>(i);
  return all;
}

SelectedLiterals SelectMaximal::select(const TermBank& bank, const Clause& clause) const {
  return maximal_literals(bank, clause.literals, ordering_);
}

SelectedLiterals SelectUnique::select(const TermBank& bank, const Clause& clause) const {
  SelectedLiterals maximal = maximal_literals(bank, clause.literals, ordering_);
  // Otherwise neg_max_weight decides, and it recomputes the maximal set itself when the clause has
  // no negative literal.
  if (maximal.size() == 1) return maximal;
  return neg_max_weight(bank, clause, ordering_);
}

SelectedLiterals SelectNegMaxWeight::select(const TermBank& bank, const Clause& clause) const {
  return neg_max_weight(bank, clause, ordering_);
}

std::unique_ptr<LiteralSelector> make_literal_selector(LiteralSelection selection) {
  switch (selection) {
    case LiteralSelection::Maximal: return std::make_unique<SelectMaximal>();
    case LiteralSelection::Unique: return std::make_unique<SelectUnique>();
    case LiteralSelection::NegMaxWeight: return std::make_unique<SelectNegMaxWeight>();
    case LiteralSelection::All: break;
  }
  // All, and any value outside the enumeration, get SelectAll.
  return std::make_unique<SelectAll>();
}

}  // namespace kestrimund
