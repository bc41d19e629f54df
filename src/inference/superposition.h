#pragma once

#include "inference/conclusion_limits.h"
#include <cstdint>
#include <span>
#include <vector>

#include "fol/clause.h"
#include "inference/dedup_literals.h"
#include "selection/literal_selector.h"

namespace kestrimund {

// A position inside a literal: the first index names an argument of the
// literal, each further index an argument of the function term reached.
using TermPath = std::vector<std::uint32_t>;

struct SubtermPosition {
  TermPath path;
  TermId term;

  friend bool operator==(const SubtermPosition&, const SubtermPosition&) = default;
};

// Superposition from a selected positive equation of `from` (tried in both
// orientations) into the subterms of the selected literals of `into`. The
// variables of `from` get the suffix "1" and those of `into` the suffix "2".
// Conclusions carry age 0, role axiom and Superposition(from_id, into_id).
std::vector<Inference> superposition(TermBank& bank, const Clause& from, const Clause& into, std::uint64_t from_id,
                                     std::uint64_t into_id, const LiteralSelector& selector);

// The same with the selections made beforehand (what the selector returns for
// each premise), so that a caller pairing one clause with many selects once.
std::vector<Inference> superposition(TermBank& bank, const Clause& from, const Clause& into, std::uint64_t from_id,
                                     std::uint64_t into_id, const SelectedLiterals& from_selected,
                                     const SelectedLiterals& into_selected,
                                     const ConclusionLimits& limits = {});

// Appends, in pre-order, every position of `t` (reached by `path`) whose
// subterm could unify with the rewriting side: variables, everything when the
// side is a variable, and subterms with the side's top symbol and argument
// count.
void subterm_positions(const TermBank& bank, TermId t, TermId rewriting_side, TermPath path,
                       std::vector<SubtermPosition>& out);

// `t` with the subterm at `path` replaced by `replacement`. A path that runs
// into a variable or constant leaves `t` unchanged; an index beyond an
// argument list throws InternalError.
TermId replace_at_position(TermBank& bank, TermId t, std::span<const std::uint32_t> path, TermId replacement);

}  // namespace kestrimund
