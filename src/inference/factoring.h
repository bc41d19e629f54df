#pragma once

#include "inference/conclusion_limits.h"
#include <cstdint>
#include <vector>

#include "fol/clause.h"
#include "inference/dedup_literals.h"
#include "selection/literal_selector.h"

namespace kestrimund {

// Positive and negative factoring: each selected literal is unified with
// every other literal of the same polarity and predicate (selected or not),
// and the partner is removed. A pair of two selected literals is tried from
// both sides. Repeated literals are removed and tautologies dropped.
std::vector<Inference> factoring(TermBank& bank, const Clause& clause, std::uint64_t id,
                                 const LiteralSelector& selector);

// The same with the clause's selection made beforehand.
std::vector<Inference> factoring(TermBank& bank, const Clause& clause, std::uint64_t id,
                                 const SelectedLiterals& selected, const ConclusionLimits& limits = {});

}  // namespace kestrimund
