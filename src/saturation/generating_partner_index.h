#pragma once

#include <cstdint>
#include <vector>

#include "fol/clause.h"
#include "fol/term.h"
#include "saturation/clause_index_registry.h"
#include "saturation/retrieval_index.h"
#include "selection/literal_selector.h"

namespace kestrimund {

// A processed clause a given clause can interact with, and how.
struct GeneratingPartner {
  std::uint64_t id;
  bool resolution;  // both directions
  bool superposition_from_given;
  bool superposition_into_given;
};

// Processed clauses filed by what their selected literals offer: the
// predicate and polarity of each, the symbols of their subterms, and the
// top symbols of the sides of selected positive equations. A given clause
// meets only the processed clauses filed under a key it can interact with.
// A clause that leaves stays in its lists, skipped when read, until half of
// a list has left: the list then drops them (RetiringIdList), so the lists
// stay proportional to the processed clauses and not to all ever processed.
class GeneratingPartnerIndex {
 public:
  static constexpr ClauseSet kMirroredSet = ClauseSet::Processed;

  // Both need the clause's selected literals, the same at both ends: they
  // name the lists the clause is in.
  void insert(const IndexedClause& clause);
  void remove(const IndexedClause& clause);
  // The processed clauses that may interact with `given`, whose selected
  // literals are `selected`, ascending by id.
  std::vector<GeneratingPartner> retrieve(const TermBank& bank, const Clause& given,
                                          const SelectedLiterals& selected) const;
  // Ids in all lists, including those of clauses that left and wait for
  // their list's compaction.
  std::size_t entry_count() const;

 private:
  struct Filing {
    bool any_subterm = false;    // a selected literal has a non-variable subterm
    bool variable_side = false;  // a selected positive equation has a variable side
  };
  // Replaces predicate_keys_, subterm_keys_ and side_keys_ with the clause's
  // keys, sorted and once each.
  Filing filing_keys(const IndexedClause& clause);

  std::vector<std::uint8_t> members_;                // by id: processed and not deleted
  PostingIndex by_selected_predicate_;               // (predicate, polarity) of a selected literal
  PostingIndex by_selected_subterm_;                 // symbols of selected literals' subterms
  RetiringIdList with_selected_subterm_;
  PostingIndex by_equation_side_;                    // top symbols of selected positive equations' sides
  RetiringIdList with_variable_equation_side_;
  // Scratch of insert, remove and retrieve, kept to avoid allocating per call.
  mutable std::vector<std::uint64_t> subterm_keys_;
  mutable std::vector<std::uint64_t> hits_;
  std::vector<std::uint64_t> predicate_keys_;
  std::vector<std::uint64_t> side_keys_;
};

}  // namespace kestrimund
