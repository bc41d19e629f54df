/*
 * Implements equality resolution: each selected negative equation whose two sides unify is
 * dropped, and the remaining literals are instantiated with the unifier in clause order.
 */
#include "inference/equality_resolution.h"

#include "fol/internal_error.h"
#include "fol/substitution.h"
#include "inference/rule_support.h"

namespace kestrimund {

std::vector<Inference> equality_resolution(TermBank& bank, const Clause& clause, std::uint64_t id,
                                           const LiteralSelector& selector) {
  return equality_resolution(bank, clause, id, selector.select(bank, clause));
}

std::vector<Inference> equality_resolution(TermBank& bank, const Clause& clause, std::uint64_t id,
                                           const SelectedLiterals& selected, const ConclusionLimits& limits) {
  using namespace inference_detail;
  std::vector<Inference> out;
  require_positions_in_clause(selected, clause, "equality_resolution");
  const Derivation derivation{InferenceRule::EqualityResolution, id, 0};
  // A conclusion keeps every other literal as it is: its length is known.
  const bool too_long = !clause.literals.empty() && clause.literals.size() - 1 > limits.max_literals;

  for (std::uint32_t i : selected) {
    const Literal& literal = clause.literals[i];
    // Positive literals and non-equations are skipped; an equation with other than two sides
    // throws InternalError.
    if (literal.polarity || !bank.is_equation(literal.atom)) continue;
    const std::span<const TermId> sides = bank.args(literal.atom);
    if (sides.size() != 2) throw InternalError("equality_resolution: malformed equation");
    Substitution sigma;
    // A fresh substitution per literal keeps bindings from an earlier literal out of this one.
    if (!unify(bank, sides[0], sides[1], sigma)) continue;
    if (too_long) {
      limits.note_refused();
      continue;
    }

    std::vector<Literal> literals;
    literals.reserve(clause.literals.size() - 1);
    for (std::uint32_t k = 0; k < clause.literals.size(); ++k) {
      if (k != i) literals.push_back(apply_substitution(bank, clause.literals[k], sigma));
    }
    push_conclusion(std::move(literals), derivation, out);
  }
  return out;
}

}  // namespace kestrimund
