#pragma once

#include <cstdint>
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
// and a query first finds the distinct subterms that are instances (by a
// discrimination tree whose paths are the subterms' pre-order symbol
// strings, confirmed by matching) before it reads whose they are. A subterm
// leaves the tree with the last clause that holds it.
class SubtermInstanceIndex {
 public:
  SubtermInstanceIndex();

  // Files `clause` under `id`. An id is filed at most once in the index's life.
  void insert(const TermBank& bank, const Clause& clause, std::uint64_t id);
  // Forgets `id`, which must have been filed with this same clause; nothing
  // happens for an id that is not filed.
  void remove(const TermBank& bank, const Clause& clause, std::uint64_t id);
  // Appends, ascending and once each, the filed ids whose clause holds an
  // instance of the non-variable term `pattern` in an argument of a literal.
  void clauses_with_instances(const TermBank& bank, TermId pattern, std::vector<std::uint64_t>& out) const;

  std::size_t subterm_count() const { return subterms_.size() - free_subterms_.size(); }
  std::size_t node_count() const { return nodes_.size() - free_nodes_.size(); }

 private:
  static constexpr std::uint32_t kNone = static_cast<std::uint32_t>(-1);

  struct Node {
    std::uint64_t key = 0;  // the symbol on the edge into this node
    std::uint32_t arity = 0;  // of that symbol
    std::uint32_t parent = kNone;
    std::uint32_t first_child = kNone;
    std::uint32_t next_sibling = kNone;
    std::uint32_t first_subterm = kNone;  // subterms whose whole path ends here
  };
  // One distinct subterm and the ids of the clauses that hold it.
  struct Subterm {
    TermId term;
    std::uint32_t leaf = kNone;
    std::uint32_t next_at_leaf = kNone;
    std::uint32_t visit = 0;   // the pass that last met it (insert or remove of one clause)
    std::uint32_t holders = 0;  // filed ids in `clauses`
    std::vector<std::uint64_t> clauses;  // filing order; removed ids linger until compaction
  };
  enum class Filing : std::uint8_t { Never, Filed, Removed };

  // Opens a new pass: a subterm whose stamp is the pass was met already
  // in the clause at hand.
  void start_pass();
  std::uint32_t subterm_slot(TermId t) const {
    return t.index < slot_of_term_.size() ? slot_of_term_[t.index] : 0;
  }
  // Files the subterm at `flat_start` of flat_, which is not filed yet;
  // answers 1 + its slot.
  std::uint32_t new_subterm(const TermBank& bank, std::size_t flat_start);
  void drop_subterm(std::uint32_t slot);
  std::uint32_t new_node(std::uint32_t parent, std::uint64_t key, std::uint32_t arity);
  bool is_filed(std::uint64_t id) const { return id < filing_.size() && filing_[id] == Filing::Filed; }

  std::vector<Node> nodes_;  // nodes_[0] is the root
  std::vector<std::uint32_t> free_nodes_;
  std::vector<Subterm> subterms_;
  std::vector<std::uint32_t> free_subterms_;
  std::vector<std::uint32_t> slot_of_term_;  // by term index: 1 + slot, or 0
  std::vector<Filing> filing_;               // by id
  std::uint32_t pass_ = 0;
  // Scratch, kept to avoid allocating per call.
  FlatTerm flat_;
  std::vector<std::uint32_t> dropped_;
  struct Frame {
    std::uint32_t node;
    std::uint32_t position;  // in the query
    std::uint32_t skipping;  // whole terms still to pass over before `position`
  };
  mutable FlatTerm query_;
  mutable std::vector<Frame> frames_;
  mutable Substitution sigma_;
};

}  // namespace kestrimund
