#pragma once

#include "inference/conclusion_limits.h"
#include <cstdint>
#include <vector>

#include "fol/clause.h"
#include "inference/dedup_literals.h"
#include "selection/literal_selector.h"

namespace kestrimund {

// Binary resolution between the selected literals of `first` and those of
// `second`. The second premise's variables are renamed apart with the suffix
// "c{second_id}" (X becomes X_c7); repeated literals are removed and
// tautological resolvents dropped. Conclusions carry age 0, role axiom and
// the derivation Resolution(first_id, second_id).
std::vector<Inference> resolution(TermBank& bank, const Clause& first, const Clause& second, std::uint64_t first_id,
                                  std::uint64_t second_id, const LiteralSelector& selector);

// The same with the selections made beforehand (what the selector returns for
// each premise), so that a caller pairing one clause with many selects once.
std::vector<Inference> resolution(TermBank& bank, const Clause& first, const Clause& second, std::uint64_t first_id,
                                  std::uint64_t second_id, const SelectedLiterals& first_selected,
                                  const SelectedLiterals& second_selected,
                                  const ConclusionLimits& limits = {});

}  // namespace kestrimund
