#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "fol/clause.h"
#include "fol/substitution.h"
#include "fol/term.h"
#include "saturation/discrimination_tree.h"

namespace kestrimund {

// The distinct non-variable subterms of the literals' arguments of a set of
// clauses, each filed once with the clauses that hold it, for finding the
// clauses that hold an instance of a term.
//
// Terms are hash-consed, so a subterm shared by many clauses is one entry,
// and each entry knows the filed terms that have it as an argument. A query
// follows the pattern down to its most specific part (a ground subterm,
// found at once, or a symbol over variables), takes that part's instances
// and climbs back up through those links, keeping at each level the
// parents that match the pattern there. A subterm leaves with the last
// clause that holds it.
class SubtermInstanceIndex {
 public:
  // Files `clause` under `id`. An id is filed at most once in the index's life.
  void insert(const TermBank& bank, const Clause& clause, std::uint64_t id);
  // Forgets `id`, which must have been filed with this same clause; nothing
  // happens for an id that is not filed.
  void remove(const TermBank& bank, const Clause& clause, std::uint64_t id);
  // Appends, ascending and once each, the filed ids whose clause holds an
  // instance of the non-variable term `pattern` in an argument of a literal.
  void clauses_with_instances(const TermBank& bank, TermId pattern, std::vector<std::uint64_t>& out) const;

  std::size_t subterm_count() const { return subterms_.size() - free_subterms_.size(); }

 private:
  // One distinct subterm, the ids of the clauses that hold it and the
  // filed terms that have it as an argument.
  struct Subterm {
    TermId term;  // invalid while the slot is free
    std::uint32_t visit = 0;    // the pass that last met it (insert or remove of one clause)
    std::uint32_t holders = 0;  // filed ids in `clauses`
    std::uint32_t stale_parents = 0;  // entries of `parents` that left since the last compaction
    std::vector<std::uint64_t> clauses;  // filing order; removed ids linger until compaction
    std::vector<std::uint32_t> parents;  // slots; a stale entry is recognised by its term
  };
  struct SymbolSlots {
    std::vector<std::uint32_t> slots;  // filed terms with this top symbol; stale ones are recognised
    std::uint32_t stale = 0;
  };
  enum class Filing : std::uint8_t { Never, Filed, Removed };

  // Opens a new pass: a subterm whose stamp is the pass was met already
  // in the clause at hand.
  void start_pass();
  // Calls `visit(slot)` once for each distinct non-variable subterm of the
  // clause's arguments, filing the ones not filed yet when `file_new`.
  template <typename Visit>
  void for_each_distinct_subterm(const TermBank& bank, const Clause& clause, bool file_new, Visit&& visit);
  std::uint32_t subterm_slot(TermId t) const { return t.index < slot_of_term_.size() ? slot_of_term_[t.index] : 0; }
  // Files `t`, which is not filed yet; answers 1 + its slot.
  std::uint32_t new_subterm(const TermBank& bank, TermId t);
  // Links a new subterm to its arguments, which are filed by then.
  void link_to_arguments(const TermBank& bank, std::uint32_t slot);
  void drop_subterm(const TermBank& bank, std::uint32_t slot);
  bool is_filed(std::uint64_t id) const { return id < filing_.size() && filing_[id] == Filing::Filed; }
  // Appends the live filed terms under `t`'s top symbol that match `t`
  // (all of them when `t` is linear).
  void matching_by_symbol(const TermBank& bank, TermId t, bool linear, std::vector<std::uint32_t>& out) const;

  std::vector<Subterm> subterms_;
  std::vector<std::uint32_t> free_subterms_;
  std::vector<std::uint32_t> slot_of_term_;  // by term index: 1 + slot, or 0
  std::unordered_map<std::uint64_t, SymbolSlots> by_symbol_;
  std::vector<Filing> filing_;  // by id
  std::uint32_t pass_ = 0;
  // Scratch, kept to avoid allocating per call.
  FlatTerm flat_;
  std::vector<std::uint32_t> created_;
  std::vector<std::uint32_t> dropped_;
  struct Step {
    TermId pattern;
    std::uint32_t position;  // of the argument followed down
  };
  mutable std::vector<Step> path_;
  mutable std::vector<std::uint32_t> level_;
  mutable std::vector<std::uint32_t> next_level_;
  mutable Substitution sigma_;
  mutable std::vector<TermId> seen_variables_;
  // The pattern's non-variable subterms, each with where it sits.
  static constexpr std::size_t kNoPart = static_cast<std::size_t>(-1);
  struct Part {
    TermId term;
    std::size_t parent;      // index in parts_, kNoPart for the pattern itself
    std::uint32_t position;  // argument position in the parent
  };
  mutable std::vector<Part> parts_;
  mutable std::vector<std::uint32_t> seen_at_;  // by slot: the climb step that last took it
  mutable std::uint32_t level_stamp_ = 0;
};

}  // namespace kestrimund
