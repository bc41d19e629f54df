#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "fol/clause.h"
#include "fol/ordering.h"
#include "fol/substitution.h"
#include "fol/term.h"
#include "inference/demodulation.h"
#include "saturation/clause_index_registry.h"
#include "saturation/discrimination_tree.h"

namespace kestrimund {

// The active demodulators, oriented once and filed in a discrimination tree
// under their greater side, for forward demodulation.
class DemodulatorIndex {
 public:
  static constexpr ClauseSet kMirroredSet = ClauseSet::Demodulators;

  // Orients the unit equation; only an orientable one is filed (it alone
  // can rewrite), and its greater side is never a variable.
  void insert(const IndexedClause& demodulator);
  // A deleted demodulator never rewrites again: it leaves the tree's answers.
  void remove(const IndexedClause& demodulator);
  // The least demodulator that rewrites some subterm of `clause` (an
  // instance of its greater side that stays greater than the matching
  // instance of the smaller side), found by retrieving the demodulators
  // whose greater side may match each subterm; `demodulate` with it
  // changes the clause, and with no smaller one does.
  std::optional<std::uint64_t> retrieve(TermBank& bank, const Clause& clause);

  // The oriented sides of a demodulator inserted above; none when its sides
  // are not ordered (it then rewrites nothing).
  std::optional<OrientedEquation> equation(std::uint64_t id) const;
  // Terms found to hold nothing an active demodulator rewrites.
  KnownIrreducible known_irreducible() const { return {irreducible_epoch_, epoch_}; }

 private:
  KnuthBendixOrdering ordering_;
  std::vector<OrientedEquation> sides_;  // by id; invalid sides when not orientable
  DiscriminationTree by_greater_side_;
  // Terms (by index) known to hold no subterm that an active demodulator
  // rewrites, with the epoch at which that was found (0: nothing known).
  // Demodulators only ever leave the active set until the next one joins
  // the tree, which opens a new epoch; so the knowledge holds while its
  // epoch is the current one, and a rewritten clause is then looked up only
  // where it changed.
  std::vector<std::uint32_t> irreducible_epoch_;
  std::uint32_t epoch_ = 1;
  // Scratch of retrieve.
  struct RewriteCandidate {
    std::uint64_t demodulator;
    TermId subterm;
    std::uint32_t position;  // in flat_query_
  };
  FlatTerm flat_query_;
  Substitution rewrite_sigma_;
  std::vector<RewriteCandidate> rewrite_candidates_;
  std::vector<std::uint64_t> found_demodulators_;
  std::vector<std::uint32_t> untested_at_;  // by position: candidates not yet refuted
};

}  // namespace kestrimund
