#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fol/clause.h"
#include "fol/substitution.h"
#include "fol/term.h"
#include "saturation/clause_features.h"
#include "saturation/discrimination_tree.h"
#include "saturation/flat_clause.h"
#include "saturation/hashed_text.h"
#include "saturation/key_subset_index.h"

namespace kestrimund {

namespace subsumption_detail {
// Work space of the exact tests, kept by the checker so that a test
// allocates nothing once the vectors have grown. A trial extends the
// bindings and, when it fails, is undone back to its mark, which is the same
// as working on a copy and dropping it.
struct Scratch {
  Substitution bindings;  // pattern variable -> matched term
  std::vector<std::pair<TermId, TermId>> pairs;
  // The literals of the tested clause a test has taken: those stamped with
  // the test's number, so that starting a test clears nothing.
  struct TakenLiterals {
    std::vector<std::uint32_t> stamps;
    std::uint32_t test = 0;

    void start(std::size_t literals) {
      if (stamps.size() < literals) stamps.resize(literals, 0);
      if (++test == 0) {
        std::fill(stamps.begin(), stamps.end(), 0);
        test = 1;
      }
    }
    bool taken(std::size_t k) const { return stamps[k] == test; }
    void take(std::size_t k) { stamps[k] = test; }
    void release(std::size_t k) { stamps[k] = 0; }
  };
  TakenLiterals used;
  // Shapes of a clause described for one query, and of a second one
  // described per test.
  std::vector<LiteralShape> shapes;
  std::vector<LiteralShape> other_shapes;
  // A subsumer flattened for one query, a tested clause flattened literal
  // by literal, and the exact tests' bindings.
  FlatClauses flat;
  LazyFlatLiterals instance;
  SlotBindings slots;
  std::vector<std::uint64_t> keys;
};
}  // namespace subsumption_detail

// Forward and backward subsumption over the clauses of one saturation run.
//
// The owner stores the literals of every clause it keeps (clause i at
// position i) and indexes the ones the loop admits. Most stored clauses are
// never indexed (a run drops most of what it derives), so a stored clause
// costs its literals in one shared pool and a few bytes; the features are
// kept for indexed clauses only. Nothing is ever removed: a clause the
// loop deletes later keeps subsuming new clauses.
//
// Forward redundancy runs in stages, the first success answering:
//   1. identical clause text (the id stored last for that text);
//   2. a variant, literal by literal in order, with a one-way variable map
//      (the lowest indexed id);
//   3. a unit clause whose literal matches a literal of the clause (the first
//      matching unit in indexing order);
//   4. general subsumption by a strictly shorter indexed clause (the lowest
//      id): complete backtracking when the new clause has at most three
//      literals, a greedy test without backtracking otherwise.
// Candidates of stages 2 to 4 are retrieved rather than found by scanning
// every stored clause: variants by a skeleton hash, units from a
// discrimination tree per polarity (the units whose literal may match one of
// the clause's), general subsumers from a trie of literal key sets (the
// clauses whose every literal key the clause offers). Retrieval and filters
// only drop clauses the exact test would refuse, so the answers are those of
// the scan.
class SubsumptionChecker {
 public:
  // Appends the literals of a clause the owner stores; those of clause i
  // stand at position i.
  void store(const Clause& clause);
  std::size_t stored_count() const { return literal_ends_.size(); }
  // The stored literals, valid until the next store.
  std::span<const Literal> stored_literals(std::uint64_t id) const;
  // The stored literals as a clause with id `id` (age and role are not kept).
  Clause stored(std::uint64_t id) const;

  // Indexes the stored copy `id`; a second call with the same id changes
  // nothing. `text` must be the clause text form of the stored copy, for
  // callers that already have it.
  void add_clause(const TermBank& bank, std::uint64_t id);
  void add_clause(const TermBank& bank, std::uint64_t id, std::string_view text);
  void add_clause(const TermBank& bank, std::uint64_t id, HashedText text);

  // (true, subsumer id) when an indexed clause makes `clause` redundant;
  // the id means nothing when the flag is false. `text` must be the clause
  // text form of `clause`.
  std::pair<bool, std::uint64_t> is_redundant(const TermBank& bank, const Clause& clause) const;
  std::pair<bool, std::uint64_t> is_redundant(const TermBank& bank, const Clause& clause,
                                              std::string_view text) const;
  std::pair<bool, std::uint64_t> is_redundant(const TermBank& bank, const Clause& clause, HashedText text) const;

  // The candidates (stored ids, indexed or not) that stored clause
  // `subsumer_id` subsumes, in candidate order; the subsumer itself is never
  // reported. Equal length counts here.
  std::vector<std::uint64_t> find_subsumed(const TermBank& bank, std::uint64_t subsumer_id,
                                           std::span<const std::uint64_t> candidates) const;

  // The id last indexed with this clause text.
  std::optional<std::uint64_t> text_to_id(std::string_view text) const;
  std::optional<std::uint64_t> text_to_id(HashedText text) const;
  bool is_indexed(std::uint64_t id) const { return id < signature_slot_.size() && signature_slot_[id] != 0; }
  std::size_t indexed_count() const { return indexed_count_; }
  // Ids of the indexed clauses, ascending.
  std::vector<std::uint64_t> indexed_ids() const;
  // Ids of the indexed one-literal clauses, in indexing order.
  const std::vector<std::uint64_t>& units() const { return unit_ids_; }

 private:
  // Meaningful for indexed clauses only.
  const ClauseSignature& signature_of(std::uint64_t id) const { return signatures_[signature_slot_[id] - 1]; }
  std::span<const std::uint64_t> keys_of(const ClauseSignature& signature) const {
    return {key_pool_.data() + signature.key_offset, signature.literal_count};
  }
  // Valid until the next clause is flattened.
  FlatClauseView flat_of(const TermBank& bank, std::uint64_t id) const;
  std::span<const LiteralShape> shapes_of(const ClauseSignature& signature) const {
    return {shape_pool_.data() + signature.key_offset, signature.literal_count};
  }

  void filing_ranks(const TermBank& bank, std::span<const Literal> literals, std::vector<std::uint64_t>& ranks);
  void offered_ranks(const TermBank& bank, std::span<const Literal> literals, std::vector<std::uint64_t>& ranks) const;
  std::optional<std::uint64_t> find_variant(const TermBank& bank, std::span<const Literal> literals) const;
  std::uint64_t skeleton_of(const TermBank& bank, std::span<const Literal> literals) const;
  std::optional<std::uint64_t> find_unit_subsumer(const TermBank& bank, const Clause& clause) const;
  std::optional<std::uint64_t> find_general_subsumer(const TermBank& bank, const Clause& clause) const;

  std::vector<Literal> literal_pool_;
  std::vector<std::uint64_t> literal_ends_;   // by id: where its literals end in the pool
  std::vector<std::uint32_t> signature_slot_;  // by id: 0 when not indexed, else 1 + position in signatures_
  std::size_t indexed_count_ = 0;
  std::unordered_map<OwnedHashedText, std::uint64_t, HashedTextHash, HashedTextEqual> text_to_id_;

  // Features of indexed clauses, in indexing order; their literal keys,
  // sorted, in one pool, and their literals' shapes, in literal order, at the
  // same offsets in another.
  std::vector<ClauseSignature> signatures_;
  std::vector<std::uint64_t> key_pool_;
  std::vector<LiteralShape> shape_pool_;
  // Indexed clauses flattened for the exact tests, by signature slot; a
  // clause is flattened when first tested (most never are).
  mutable FlatClauses flat_pool_;
  mutable std::vector<std::optional<FlatClauses::Ref>> flat_refs_;

  // Variant stage: skeleton hash (variables abstracted) -> ids, ascending.
  // The loop indexes a clause right after querying it, so the last
  // clause's skeleton hash is kept for that call.
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> variants_;
  mutable std::vector<Literal> skeleton_literals_;
  mutable std::optional<std::uint64_t> skeleton_;  // of skeleton_literals_

  // Unit stage: units in indexing order, and their literals' atoms filed by
  // polarity in discrimination trees under their position in unit_ids_.
  std::vector<std::uint64_t> unit_ids_;
  DiscriminationTree unit_atoms_[2];

  // General stage: indexed clauses of two or more literals by the set of
  // their literals' refined keys, as ranks (see subsumption.cpp); indexed
  // empty clauses, ascending.
  KeySubsetIndex general_index_;
  std::unordered_map<std::uint64_t, std::uint64_t> key_ranks_;  // refined key -> rank
  std::vector<std::uint64_t> empty_ids_;

  // Scratch of the queries, kept to avoid allocating per query.
  struct UnitCandidate {
    std::uint64_t position;  // in unit_ids_
    std::uint32_t literal;   // of the query
    friend auto operator<=>(const UnitCandidate&, const UnitCandidate&) = default;
  };
  mutable FlatTerm flat_query_;
  mutable std::vector<std::uint64_t> found_;
  mutable std::vector<UnitCandidate> unit_candidates_;
  mutable std::vector<std::uint64_t> query_keys_;
  mutable subsumption_detail::Scratch scratch_;
};

}  // namespace kestrimund
