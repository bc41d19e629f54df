#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "fol/clause.h"
#include "fol/term.h"
#include "saturation/clause_index_registry.h"
#include "saturation/demodulator_index.h"
#include "saturation/generating_partner_index.h"
#include "saturation/kept_literal_index.h"
#include "saturation/subsumption.h"
#include "saturation/subterm_instance_index.h"
#include "selection/clause_queue.h"

namespace kestrimund {

// The clauses waiting to be selected, in order of admission. The clause
// selector takes the given clause from the queue itself, so when that
// clause then leaves the set the queue no longer holds it.
class UnprocessedQueue {
 public:
  static constexpr ClauseSet kMirroredSet = ClauseSet::Unprocessed;
  void insert(const IndexedClause& clause) { queue_.push_back(clause.id); }
  void remove(const IndexedClause& clause) { queue_.remove(clause.id); }
  ClauseQueue& queue() { return queue_; }
  const ClauseQueue& queue() const { return queue_; }

 private:
  ClauseQueue queue_;
};

// Forward subsumption: a copy of every stored clause's literals (the
// subsumption tests read them by id) and an index of the admitted ones.
class ForwardSubsumptionIndex {
 public:
  static constexpr ClauseSet kMirroredSet = ClauseSet::Admitted;
  void store(const IndexedClause& clause) { checker_.store(clause.clause); }
  void insert(const IndexedClause& clause) { checker_.add_clause(clause.bank, clause.id, clause.text); }
  // Never called: a deleted clause keeps subsuming new ones.
  void remove(const IndexedClause&) {}
  // (true, subsumer) when an admitted clause makes `clause`, whose text is
  // `text`, redundant.
  std::pair<bool, std::uint64_t> retrieve(const TermBank& bank, const Clause& clause, HashedText text) const {
    return checker_.is_redundant(bank, clause, text);
  }
  const SubsumptionChecker& checker() const { return checker_; }

 private:
  SubsumptionChecker checker_;
};

// Kept clauses by their distinct literals, for backward subsumption.
class BackwardSubsumptionIndex {
 public:
  static constexpr ClauseSet kMirroredSet = ClauseSet::Kept;
  void insert(const IndexedClause& clause) { index_.insert(clause.bank, clause.clause.literals, clause.id); }
  void remove(const IndexedClause& clause) { index_.remove(clause.bank, clause.clause.literals, clause.id); }
  // Replaces `out` with the kept clauses, ascending, among which are all
  // that `subsumer` may subsume: they hold an instance of each of its
  // literals and are no shorter and no lighter.
  void retrieve(const TermBank& bank, std::span<const Literal> subsumer, std::vector<std::uint64_t>& out) {
    index_.subsumption_candidates(bank, subsumer, out);
  }

 private:
  KeptLiteralIndex index_;
};

// Kept clauses by their distinct non-variable subterms, for backward
// demodulation. The index is built by the first query, so runs without
// demodulators never pay for it; until then the set's moves are ignored.
class BackwardDemodulationIndex {
 public:
  static constexpr ClauseSet kMirroredSet = ClauseSet::Kept;
  void insert(const IndexedClause& clause) {
    if (built_) index_.insert(clause.bank, clause.clause, clause.id);
  }
  void remove(const IndexedClause& clause) {
    if (built_) index_.remove(clause.bank, clause.clause, clause.id);
  }
  // Appends, ascending, the kept clauses that hold an instance of the
  // non-variable term `pattern`. `for_each_kept(file)` calls
  // `file(id, clause)` for every kept clause; it is asked once, by the
  // first query.
  template <typename ForEachKept>
  void retrieve(const TermBank& bank, TermId pattern, std::vector<std::uint64_t>& out, ForEachKept&& for_each_kept) {
    if (!built_) {
      for_each_kept([&](std::uint64_t id, const Clause& clause) { index_.insert(bank, clause, id); });
      built_ = true;
    }
    index_.clauses_with_instances(bank, pattern, out);
  }

 private:
  SubtermInstanceIndex index_;
  bool built_ = false;
};

// Every index of a saturation run, in the order it hears of clause events.
// A new index is a class meeting ClauseSetIndex, listed here; the store
// reports the moves of every set already, and the index's query is reached
// with `get<Index>()`.
using SaturationIndexes = ClauseIndexRegistry<UnprocessedQueue, ForwardSubsumptionIndex, DemodulatorIndex,
                                              BackwardSubsumptionIndex, BackwardDemodulationIndex,
                                              GeneratingPartnerIndex>;

}  // namespace kestrimund
