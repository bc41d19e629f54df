#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "fol/clause.h"
#include "fol/substitution.h"
#include "fol/term.h"
#include "saturation/discrimination_tree.h"

namespace kestrimund {

// Clauses filed by their literals for instance retrieval: each distinct
// literal (atom and polarity) is filed once, in a discrimination tree per
// polarity, with the ids of the clauses that hold it. A clause subsumed by a
// clause C holds an instance of every literal of C, so the clauses that do
// are the candidates backward subsumption must test; they are found by
// walking only the literals that are instances, never the clauses filed
// under a shared predicate.
class KeptLiteralIndex {
 public:
  // Files clause `id` under each of its distinct literals.
  void insert(const TermBank& bank, std::span<const Literal> literals, std::uint64_t id);
  // Undoes `insert` for the same clause; a literal left without clauses
  // leaves the tree.
  void remove(const TermBank& bank, std::span<const Literal> literals, std::uint64_t id);
  // Replaces `out` with the ids, ascending, of the filed clauses that hold,
  // for every literal of `pattern`, a literal of the same polarity that is
  // an instance of it. Nothing for an empty pattern.
  void clauses_with_instances(const TermBank& bank, std::span<const Literal> pattern, std::vector<std::uint64_t>& out);

  std::size_t literal_count() const { return slot_of_.size(); }  // distinct literals filed
  std::size_t entry_count() const { return entry_count_; }         // (literal, clause) pairs filed

 private:
  struct FiledLiteral {
    TermId atom;
    bool polarity = false;
    std::vector<std::uint64_t> clauses;  // ascending ids
  };
  static std::uint64_t literal_code(const Literal& literal) {
    return (std::uint64_t{literal.atom.index} << 1) | (literal.polarity ? 1u : 0u);
  }
  // The codes whose entry counts bound a literal's instances: its
  // polarity, predicate and arity, refined by the top symbol of the first
  // and of the second argument where that is no variable. Answers how many.
  static std::size_t estimate_codes(const TermBank& bank, const Literal& literal, std::uint64_t codes[3]);
  // Replaces `slots` with the filed literals that are instances of `literal`.
  void instance_slots(const TermBank& bank, const Literal& literal, std::vector<std::uint64_t>& slots);
  // A bound on the clause entries of the literal's instances (exact for a
  // ground literal).
  std::size_t estimated_entries(const TermBank& bank, const Literal& literal) const;
  std::uint32_t next_round();

  std::unordered_map<std::uint64_t, std::uint32_t> slot_of_;  // literal code -> slot
  std::vector<FiledLiteral> filed_;                           // by slot
  std::vector<std::uint32_t> free_slots_;
  // By clause id: where the slots of its distinct literals lie in
  // slot_pool_ (begin, count); a clause filed again gets a new range.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> clause_slots_;
  std::vector<std::uint32_t> slot_pool_;
  DiscriminationTree atoms_[2];  // by polarity; ids are slots
  std::unordered_map<std::uint64_t, std::size_t> entries_by_code_;  // estimate code -> clause entries
  std::size_t entry_count_ = 0;

  // Scratch, kept to avoid allocating per query.
  FlatTerm query_;
  Substitution sigma_;
  std::vector<std::uint64_t> slots_;
  std::vector<std::pair<std::size_t, std::size_t>> order_;  // estimated entries, literal position
  std::vector<std::uint32_t> clause_mark_;                  // by id: last round that met it
  std::vector<std::uint32_t> slot_mark_;                    // by slot: last round that looked at it
  std::vector<std::uint8_t> slot_is_instance_;              // by slot: what that look found
  std::uint32_t round_ = 0;
};

}  // namespace kestrimund
