#include "inference/resolution.h"

#include <string>

#include "fol/substitution.h"
#include "inference/rule_support.h"

namespace kestrimund {

namespace {

// Literals that resolution may pair: opposite polarity, same predicate name
// and argument count. Renaming changes neither, so the test can run on the
// premises as given.
bool complementary_candidates(const TermBank& bank, const Literal& a, const Literal& b) {
  if (a.polarity == b.polarity) return false;
  const TermNode& na = bank.node(a.atom);
  const TermNode& nb = bank.node(b.atom);
  return na.name == nb.name && na.arity == nb.arity;
}

}  // namespace

std::vector<Inference> resolution(TermBank& bank, const Clause& first, const Clause& second, std::uint64_t first_id,
                                  std::uint64_t second_id, const LiteralSelector& selector) {
  const SelectedLiterals selected_first = selector.select(bank, first);
  if (selected_first.empty()) return {};
  return resolution(bank, first, second, first_id, second_id, selected_first, selector.select(bank, second));
}

std::vector<Inference> resolution(TermBank& bank, const Clause& first, const Clause& second, std::uint64_t first_id,
                                  std::uint64_t second_id, const SelectedLiterals& selected_first,
                                  const SelectedLiterals& selected_second, const ConclusionLimits& limits) {
  using namespace inference_detail;
  std::vector<Inference> out;
  require_positions_in_clause(selected_first, first, "resolution");
  require_positions_in_clause(selected_second, second, "resolution");
  if (selected_first.empty() || selected_second.empty()) return out;

  // The renamed copy of the second premise, built only as far as needed.
  RenamedClause renamed(bank, second, "c", second_id);
  const Derivation derivation{InferenceRule::Resolution, first_id, second_id};
  Substitution sigma;  // one per call: each pair of literals starts it afresh

  for (std::uint32_t i : selected_first) {
    const Literal& left = first.literals[i];
    for (std::uint32_t j : selected_second) {
      if (limits.out_of_time()) return out;
      if (!complementary_candidates(bank, left, second.literals[j])) continue;
      sigma.clear();
      if (!unify_atoms(bank, left.atom, renamed.at(j).atom, sigma)) continue;

      ConclusionBuilder literals(limits.max_literals, first.literals.size() + second.literals.size() - 2);
      for (std::uint32_t k = 0; k < first.literals.size(); ++k) {
        if (k != i && !literals.add(apply_substitution(bank, first.literals[k], sigma))) break;
      }
      for (std::uint32_t k = 0; k < second.literals.size(); ++k) {
        if (k != j && !literals.add(apply_substitution(bank, renamed.at(k), sigma))) break;
      }
      push_deduplicated_conclusion(bank, std::move(literals), derivation, limits, out);
    }
  }
  return out;
}

}  // namespace kestrimund
