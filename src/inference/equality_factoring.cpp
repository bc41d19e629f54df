/*
 * Implements equality factoring over a clause's positive equations. equality_literal_positions
 * lists them with their positions. For each selected one, the rule unifies its left side with the
 * left side of every later positive equation and keeps the pair only when the instantiated sides
 * pass three ordering tests. Each conclusion it builds has the same length as the premise. The
 * selector overload computes the selection and delegates with default limits; a deadline is
 * checked before each pair.
 */
#include "inference/equality_factoring.h"

#include "fol/internal_error.h"
#include "fol/ordering.h"
#include "fol/substitution.h"
#include "inference/rule_support.h"

namespace kestrimund {

std::vector<std::pair<std::uint32_t, Literal>> equality_literal_positions(const TermBank& bank,
                                                                          std::span<const Literal> literals) {
  std::vector<std::pair<std::uint32_t, Literal>> equations;
  for (std::uint32_t k = 0; k < literals.size(); ++k) {
    if (literals[k].polarity && bank.is_equation(literals[k].atom)) equations.emplace_back(k, literals[k]);
  }
  return equations;
}

namespace {

bool greater_or_incomparable(TermOrdering o) { return o == TermOrdering::Greater || o == TermOrdering::Incomparable; }

std::span<const TermId> equation_sides(const TermBank& bank, const Literal& literal) {
  std::span<const TermId> sides = bank.args(literal.atom);
  if (sides.size() != 2) throw InternalError("equality_factoring: malformed equation");
  return sides;
}

}  // namespace

std::vector<Inference> equality_factoring(TermBank& bank, const Clause& clause, std::uint64_t id,
                                          const LiteralSelector& selector) {
  return equality_factoring(bank, clause, id, selector.select(bank, clause));
}

std::vector<Inference> equality_factoring(TermBank& bank, const Clause& clause, std::uint64_t id,
                                          const SelectedLiterals& selected, const ConclusionLimits& limits) {
  using namespace inference_detail;
  std::vector<Inference> out;
  require_positions_in_clause(selected, clause, "equality_factoring");
  const KnuthBendixOrdering ordering;
  const auto equations = equality_literal_positions(bank, clause.literals);
  // With fewer than two positive equations there is no pair to factor.
  if (equations.size() < 2) return out;
  // A conclusion has as many literals as the premise: its length is known.
  const bool too_long = clause.literals.size() > limits.max_literals;
  const Derivation derivation{InferenceRule::EqualityFactoring, id, 0};

  for (std::size_t a = 0; a < equations.size(); ++a) {
    const auto [i, kept] = equations[a];
    if (!is_selected(selected, i)) continue;
    const std::span<const TermId> kept_sides = equation_sides(bank, kept);
    // Partners come only after the kept equation, so a pair is tried at most once, from its
    // earlier equation, and only if that one is selected.
    for (std::size_t b = a + 1; b < equations.size(); ++b) {
      if (limits.out_of_time()) return out;
      const auto [j, partner] = equations[b];
      const std::span<const TermId> partner_sides = equation_sides(bank, partner);
      Substitution sigma;
      // Only the left sides are unified; no swapped orientation is tried, and a fresh substitution
      // starts each pair.
      if (!unify(bank, kept_sides[0], partner_sides[0], sigma)) continue;
      const TermId s = apply_substitution(bank, kept_sides[0], sigma);
      const TermId t = apply_substitution(bank, kept_sides[1], sigma);
      const TermId t_partner = apply_substitution(bank, partner_sides[1], sigma);
      // A pair goes on only when sσ is neither smaller than nor equal to tσ and t'σ, and tσ is
      // neither smaller than nor equal to t'σ.
      if (!greater_or_incomparable(ordering.compare(bank, s, t)) ||
          !greater_or_incomparable(ordering.compare(bank, s, t_partner)) ||
          !greater_or_incomparable(ordering.compare(bank, t, t_partner))) {
        continue;
      }
      if (too_long) {
        limits.note_refused();
        continue;
      }

      std::vector<Literal> literals;
      literals.reserve(clause.literals.size());
      // The conclusion puts ~(tσ = t'σ) first, then sσ = tσ, then the other literals instantiated
      // in their clause order.
      literals.push_back(Literal{bank.equation(t, t_partner), false});
      literals.push_back(Literal{bank.equation(s, t), true});
      for (std::uint32_t k = 0; k < clause.literals.size(); ++k) {
        if (k != i && k != j) literals.push_back(apply_substitution(bank, clause.literals[k], sigma));
      }
      push_conclusion(std::move(literals), derivation, out);
    }
  }
  return out;
}

}  // namespace kestrimund
