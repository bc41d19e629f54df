#pragma once

#include <concepts>
#include <cstdint>
#include <string_view>
#include <tuple>

#include "fol/clause.h"
#include "fol/term.h"
#include "saturation/hashed_text.h"
#include "selection/literal_selector.h"

namespace kestrimund {

// The clause sets of a saturation run that an index can mirror. A clause
// joins and leaves them as its status changes; the store reports each move
// to the registry, which tells every index mirroring that set.
enum class ClauseSet : std::uint8_t {
  Admitted,      // passed the forward checks once; never left (deleted clauses keep subsuming)
  Kept,          // waiting or processed: Unprocessed and Processed together
  Unprocessed,   // waiting to be selected
  Processed,     // has been a given clause
  Demodulators,  // unit equations added as demodulators and not deleted since
};

// A clause joining or leaving a set, with what an index may read of it.
struct IndexedClause {
  const TermBank& bank;
  std::uint64_t id;
  const Clause& clause;
  HashedText text = {};                       // the text form; given when joining Admitted
  const SelectedLiterals* selected = nullptr;  // the literal selector's choice; given when joining or leaving Processed
};

// An index over one clause set: `insert` when a clause joins the set,
// `remove` when it leaves. Each index answers its own kind of query with a
// member named `retrieve`, whose arguments differ by index; the selector
// takes from the queue itself.
template <typename Index>
concept ClauseSetIndex = requires(Index& index, const IndexedClause& clause) {
  { Index::kMirroredSet } -> std::convertible_to<ClauseSet>;
  index.insert(clause);
  index.remove(clause);
};

// An index whose tests read the literals of any clause the run stores
// (not only of its set's members) keeps its own copy: `store` is handed
// every stored clause, in id order.
template <typename Index>
concept KeepsStoredClauses = requires(Index& index, const IndexedClause& clause) { index.store(clause); };

// Indexes registered together and told of every clause event. The events
// reach the indexes in the order of the list, by direct calls (no virtual
// dispatch, nothing allocated); an index is reached by its type.
template <ClauseSetIndex... Indexes>
class ClauseIndexRegistry {
 public:
  template <typename Index>
  Index& get() {
    return std::get<Index>(indexes_);
  }
  template <typename Index>
  const Index& get() const {
    return std::get<Index>(indexes_);
  }

  // A clause the run stores, with the next id.
  void clause_stored(const IndexedClause& clause) {
    std::apply([&](auto&... index) { (store_in(index, clause), ...); }, indexes_);
  }
  template <ClauseSet kSet>
  void clause_joined(const IndexedClause& clause) {
    std::apply([&](auto&... index) { (insert_if_mirrors<kSet>(index, clause), ...); }, indexes_);
  }
  template <ClauseSet kSet>
  void clause_left(const IndexedClause& clause) {
    std::apply([&](auto&... index) { (remove_if_mirrors<kSet>(index, clause), ...); }, indexes_);
  }

 private:
  template <typename Index>
  static void store_in(Index& index, const IndexedClause& clause) {
    if constexpr (KeepsStoredClauses<Index>) index.store(clause);
  }
  template <ClauseSet kSet, typename Index>
  static void insert_if_mirrors(Index& index, const IndexedClause& clause) {
    if constexpr (Index::kMirroredSet == kSet) index.insert(clause);
  }
  template <ClauseSet kSet, typename Index>
  static void remove_if_mirrors(Index& index, const IndexedClause& clause) {
    if constexpr (Index::kMirroredSet == kSet) index.remove(clause);
  }

  std::tuple<Indexes...> indexes_;
};

}  // namespace kestrimund
