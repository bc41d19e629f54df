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
// A clause that leaves stays in the lists and is skipped when read.
class GeneratingPartnerIndex {
 public:
  static constexpr ClauseSet kMirroredSet = ClauseSet::Processed;

  // Needs the clause's selected literals.
  void insert(const IndexedClause& clause);
  void remove(const IndexedClause& clause);
  // The processed clauses that may interact with `given`, whose selected
  // literals are `selected`, ascending by id.
  std::vector<GeneratingPartner> retrieve(const TermBank& bank, const Clause& given,
                                          const SelectedLiterals& selected) const;

 private:
  std::vector<std::uint8_t> members_;                // by id: processed and not deleted
  PostingIndex by_selected_predicate_;               // (predicate, polarity) of a selected literal
  PostingIndex by_selected_subterm_;                 // symbols of selected literals' subterms
  std::vector<std::uint64_t> with_selected_subterm_;
  PostingIndex by_equation_side_;                    // top symbols of selected positive equations' sides
  std::vector<std::uint64_t> with_variable_equation_side_;
  // Scratch of insert and retrieve, kept to avoid allocating per call.
  mutable std::vector<std::uint64_t> subterm_keys_;
  mutable std::vector<std::uint64_t> hits_;
  std::vector<std::uint64_t> predicate_keys_;
  std::vector<std::uint64_t> side_keys_;
};

}  // namespace kestrimund
