/*
 * Implements factoring within one clause. Each selected literal is paired with every other literal
 * of the same polarity, name and arity, and their atoms are unified. The conclusion keeps the
 * instantiated clause minus the partner. The clause is not renamed.
 */
#include "inference/factoring.h"

#include "fol/substitution.h"
#include "inference/rule_support.h"

namespace kestrimund {

std::vector<Inference> factoring(TermBank& bank, const Clause& clause, std::uint64_t id,
                                 const LiteralSelector& selector) {
  return factoring(bank, clause, id, selector.select(bank, clause));
}

std::vector<Inference> factoring(TermBank& bank, const Clause& clause, std::uint64_t id,
                                 const SelectedLiterals& selected, const ConclusionLimits& limits) {
  using namespace inference_detail;
  std::vector<Inference> out;
  require_positions_in_clause(selected, clause, "factoring");
  if (selected.empty()) return out;

  const std::vector<Literal>& literals = clause.literals;
  const auto size = static_cast<std::uint32_t>(literals.size());
  const Derivation derivation{InferenceRule::Factoring, id, 0};
  Substitution sigma;  // one per call: each pair of literals starts it afresh

  for (std::uint32_t i : selected) {
    const Literal& kept = literals[i];
    const TermNode& kept_node = bank.node(kept.atom);
    for (std::uint32_t j = 0; j < size; ++j) {
      if (j == i) continue;
      if (limits.out_of_time()) return out;
      const Literal& partner = literals[j];
      if (partner.polarity != kept.polarity) continue;
      const TermNode& partner_node = bank.node(partner.atom);
      // Name and arity are compared before unify_atoms, so mismatched predicates cost no
      // unification.
      if (partner_node.name != kept_node.name || partner_node.arity != kept_node.arity) continue;
      sigma.clear();
      if (!unify_atoms(bank, kept.atom, partner.atom, sigma)) continue;

      ConclusionBuilder conclusion(limits.max_literals, size - 1);
      for (std::uint32_t k = 0; k < size; ++k) {
        // The kept literal stays at position i in instantiated form; a false add ends copying, and
        // the builder goes on as it is to push_deduplicated_conclusion with the limits.
        if (k != j && !conclusion.add(apply_substitution(bank, literals[k], sigma))) break;
      }
      push_deduplicated_conclusion(bank, std::move(conclusion), derivation, limits, out);
    }
  }
  return out;
}

}  // namespace kestrimund
