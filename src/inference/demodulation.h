#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "fol/clause.h"
#include "fol/ordering.h"

namespace kestrimund {

// A positive unit equation with its sides in rewriting direction.
struct OrientedEquation {
  TermId greater;
  TermId smaller;
  bool ordered_instances = false;  // every match rewrites (greater_in_every_instance)
};

// The sides of `unit` when it is a positive unit equation whose sides the
// term ordering (unit weights) orders; none otherwise.
std::optional<OrientedEquation> orient_for_rewriting(const TermBank& bank, const Clause& unit);

// Terms that a caller knows hold nothing the equation at hand rewrites
// (a term by index is known when its entry equals `epoch`); the pass does
// not look inside them. Empty: nothing is known.
struct KnownIrreducible {
  std::span<const std::uint32_t> epochs;
  std::uint32_t epoch = 0;
  bool operator()(TermId t) const { return t.index < epochs.size() && epoch != 0 && epochs[t.index] == epoch; }
};

// The literals of `target` after demodulate's pass with `equation`; none
// when nothing changes. Callers that rewrite with one equation many times
// orient it once.
std::optional<std::vector<Literal>> rewrite_literals(TermBank& bank, const OrientedEquation& equation,
                                                     std::span<const Literal> target,
                                                     KnownIrreducible known_irreducible = {});

// Rewrites `target` with the positive unit equation `unit`, oriented by the
// term ordering, in one outermost pass. Returns no inference when `unit` is
// not an orientable positive unit equation or nothing in `target` changes;
// otherwise one, with the target's age and role and the derivation
// Demodulation(unit_id, target_id). Neither clause is renamed.
std::vector<Inference> demodulate(TermBank& bank, const Clause& unit, const Clause& target, std::uint64_t unit_id,
                                  std::uint64_t target_id);

// Replaces every outermost instance lσ of `l` with lσ > rσ by rσ; neither the
// replacement nor the inside of a replaced subterm is visited again.
TermId rewrite_term(TermBank& bank, TermId t, TermId l, TermId r, const KnuthBendixOrdering& ordering);

// rewrite_term on every argument; sets `changed` when an argument changed
// (and leaves it alone otherwise).
Literal rewrite_literal(TermBank& bank, const Literal& literal, TermId l, TermId r, const KnuthBendixOrdering& ordering,
                        bool& changed);

}  // namespace kestrimund
