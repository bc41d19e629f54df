#pragma once

#include "inference/conclusion_limits.h"
#include <cstdint>
#include <vector>

#include "fol/clause.h"
#include "selection/literal_selector.h"

namespace kestrimund {

// Removes a selected negative equation ~(s = t) whose sides unify and
// instantiates the rest. No renaming, no removal of repeated literals, no
// tautology test.
std::vector<Inference> equality_resolution(TermBank& bank, const Clause& clause, std::uint64_t id,
                                           const LiteralSelector& selector);

// The same with the clause's selection made beforehand.
std::vector<Inference> equality_resolution(TermBank& bank, const Clause& clause, std::uint64_t id,
                                           const SelectedLiterals& selected, const ConclusionLimits& limits = {});

}  // namespace kestrimund
