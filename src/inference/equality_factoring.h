#pragma once

#include "inference/conclusion_limits.h"
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "fol/clause.h"
#include "selection/literal_selector.h"

namespace kestrimund {

// (position, literal) of every positive equation, in clause order.
std::vector<std::pair<std::uint32_t, Literal>> equality_literal_positions(const TermBank& bank,
                                                                          std::span<const Literal> literals);

// For a selected positive equation s = t and a later positive equation
// s' = t' whose left sides unify, and whose instances pass the ordering
// test, derives ~(tσ = t'σ) ∨ sσ = tσ ∨ the rest. No renaming, no removal of
// repeated literals, no tautology test.
std::vector<Inference> equality_factoring(TermBank& bank, const Clause& clause, std::uint64_t id,
                                          const LiteralSelector& selector);

// The same with the clause's selection made beforehand.
std::vector<Inference> equality_factoring(TermBank& bank, const Clause& clause, std::uint64_t id,
                                          const SelectedLiterals& selected, const ConclusionLimits& limits = {});

}  // namespace kestrimund
