/*
 * Tests how clause indexes follow clause sets. ClauseIndexRegistry passes each join or leave event
 * for a set to the indexes whose kMirroredSet is that set, and clause_stored to the index that has
 * a store method. BackwardDemodulationIndex files nothing until its first query. On a whole
 * SaturationState, deleting a kept clause must remove it from the queue, the backward subsumption
 * and subterm indexes, the generating partners and the demodulators.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "saturation/clause_index_registry.h"
#include "saturation/saturation_indexes.h"
#include "saturation/state.h"
#include "selection/age_weight.h"
#include "term_builder.h"

namespace kestrimund {
namespace {

using testing::clause;

// Writes down what it is told, as "<event><id>".
template <ClauseSet kSet>
struct RecordingIndex {
  // The registry routes events by this constant, so each instance only hears about one set.
  static constexpr ClauseSet kMirroredSet = kSet;
  void insert(const IndexedClause& c) { events.push_back("+" + std::to_string(c.id)); }
  void remove(const IndexedClause& c) { events.push_back("-" + std::to_string(c.id)); }
  std::vector<std::string> events;
};

struct RecordingStoringIndex : RecordingIndex<ClauseSet::Admitted> {
  void store(const IndexedClause& c) { events.push_back("s" + std::to_string(c.id)); }
};

TEST(ClauseIndexRegistry, TellsEachIndexTheMovesOfItsOwnSet) {
  TermBank bank;
  const Clause c = clause(bank, "p(a)");
  ClauseIndexRegistry<RecordingIndex<ClauseSet::Kept>, RecordingIndex<ClauseSet::Processed>,
                      RecordingIndex<ClauseSet::Unprocessed>, RecordingStoringIndex>
      registry;
  // The storing index hears the store before the Admitted join, giving "s1" then "+1".
  registry.clause_stored(IndexedClause{bank, 1, c});
  registry.clause_joined<ClauseSet::Admitted>(IndexedClause{bank, 1, c});
  registry.clause_joined<ClauseSet::Kept>(IndexedClause{bank, 1, c});
  registry.clause_joined<ClauseSet::Unprocessed>(IndexedClause{bank, 1, c});
  registry.clause_joined<ClauseSet::Kept>(IndexedClause{bank, 2, c});
  registry.clause_left<ClauseSet::Unprocessed>(IndexedClause{bank, 1, c});
  registry.clause_joined<ClauseSet::Processed>(IndexedClause{bank, 1, c});
  registry.clause_left<ClauseSet::Processed>(IndexedClause{bank, 1, c});
  registry.clause_left<ClauseSet::Kept>(IndexedClause{bank, 1, c});
  // No registered index mirrors Demodulators, so this event reaches none and must still compile
  // and run.
  registry.clause_left<ClauseSet::Demodulators>(IndexedClause{bank, 1, c});  // mirrored by none
  using Strings = std::vector<std::string>;
  EXPECT_EQ(registry.get<RecordingIndex<ClauseSet::Kept>>().events, (Strings{"+1", "+2", "-1"}));
  EXPECT_EQ(registry.get<RecordingIndex<ClauseSet::Processed>>().events, (Strings{"+1", "-1"}));
  EXPECT_EQ(registry.get<RecordingIndex<ClauseSet::Unprocessed>>().events, (Strings{"+1", "-1"}));
  EXPECT_EQ(registry.get<RecordingStoringIndex>().events, (Strings{"s1", "+1"}));
}

// The subterm index files nothing until its first query, which files the
// members of its set then; from there on it follows the set's moves.
TEST(BackwardDemodulationIndex, FilesTheKeptClausesAtTheFirstQueryAndFollowsTheSetFromThere) {
  TermBank bank;
  std::vector<Clause> clauses;
  for (const char* text : {"p(f(a))", "q(f(b))", "r(f(c)) | s", "p(f(d))"}) clauses.push_back(clause(bank, text));
  const TermId pattern = testing::term(bank, "f(X)");
  BackwardDemodulationIndex index;
  // Inserts and the removal of 1 come before any query, so they are not filed. The build at the
  // first query files only what kept_now reports, 0 and 2.
  for (std::uint64_t id = 0; id < 3; ++id) index.insert(IndexedClause{bank, id, clauses[id]});
  index.remove(IndexedClause{bank, 1, clauses[1]});
  std::size_t builds = 0;
  const auto kept_now = [&](auto&& file) {
    ++builds;
    file(0, clauses[0]);
    file(2, clauses[2]);
  };
  const auto retrieve = [&] {
    std::vector<std::uint64_t> out;
    index.retrieve(bank, pattern, out, kept_now);
    return out;
  };
  EXPECT_EQ(retrieve(), (std::vector<std::uint64_t>{0, 2}));
  // After the build, the removal of 2 and the insert of 3 are applied directly, giving 0 and 3,
  // and builds stays 1, so nothing was refiled.
  index.remove(IndexedClause{bank, 2, clauses[2]});
  index.insert(IndexedClause{bank, 3, clauses[3]});
  EXPECT_EQ(retrieve(), (std::vector<std::uint64_t>{0, 3}));
  EXPECT_EQ(builds, 1u);
}

SaturationConfig plain_config() {
  SaturationConfig config;
  config.timeout = RunTimeout{300, 0};
  return config;
}

// Returns a copy with every occurrence of id erased.
std::vector<std::uint64_t> without(std::vector<std::uint64_t> ids, std::uint64_t id) {
  std::erase(ids, id);
  return ids;
}

std::vector<std::uint64_t> partner_ids(const SaturationState& state, const Clause& given) {
  std::vector<std::uint64_t> ids;
  // Partners are looked up for the literals the state's own literal selector picks in the given
  // clause.
  for (const auto& partner : state.generating_partners(given, state.literal_selector->select(state.bank(), given))) {
    ids.push_back(partner.id);
  }
  return ids;
}

// The registered indexes of the state follow every status change: a kept
// clause that is deleted is retrieved by none of them (the subterm index
// whether it was built before the deletion or after), a processed one is
// no generating partner any more, a deleted demodulator rewrites nothing;
// forward subsumption alone keeps it, as the loop requires.
TEST(SaturationIndexes, DeletedClausesLeaveEveryIndexOfTheirSets) {
  struct Case {
    std::uint64_t victim;
    bool subterms_built_before;
  };
  // Each victim is deleted with the subterm index either already built by a query or first built
  // after the deletion.
  for (const Case& test : {Case{0, false}, Case{0, true}, Case{1, false}, Case{1, true}, Case{2, false}, Case{2, true}}) {
    SCOPED_TRACE("victim " + std::to_string(test.victim) + (test.subterms_built_before ? ", built before" : ""));
    TermBank bank;
    std::vector<Clause> input;
    for (const char* text : {"p(f(a)) | q(b)", "p(f(a))", "f(a) = c", "p(f(X))", "f(X) = e", "~p(Y)", "p(f(a)) | r"}) {
      input.push_back(clause(bank, text));
    }
    SaturationState state(bank, plain_config(), std::move(input), std::make_unique<AgeWeightSelector>(0.5));
    // Clause 3, p(f(X)), subsumes 0 and 1; clause 4, f(X) = e, rewrites f(a) in 0, 1 and 2; clause
    // 5, ~p(Y), resolves with the processed clause 1; and clause 6 is rewritten by 2 and by 4.
    const std::uint64_t subsumer = 3;
    const std::uint64_t unit = 4;
    const Clause& given = state.clauses[5];
    const Clause& rewritable = state.clauses[6];
    for (std::uint64_t id : {0, 1, 2}) {
      state.mark_admitted(id);
      state.mark_kept(id);
    }
    state.add_demodulator(2);
    state.add_demodulator(unit);
    state.unprocessed().remove(1);  // selected, as the loop's selector does
    // Clause 1 is processed and no longer queued, while 0 and 2 stay kept and unprocessed.
    state.mark_processed(1);

    const auto queue = [&] {
      const std::deque<std::uint64_t> ids = state.unprocessed().ids();
      return std::vector<std::uint64_t>(ids.begin(), ids.end());
    };
    const auto targets = [&] {
      const auto span = state.backward_demodulation_targets(unit);
      return std::vector<std::uint64_t>(span.begin(), span.end());
    };
    EXPECT_EQ(queue(), (std::vector<std::uint64_t>{0, 2}));
    EXPECT_EQ(state.backward_subsumption_candidates(subsumer), (std::vector<std::uint64_t>{1, 0}));
    if (test.subterms_built_before) {
      EXPECT_EQ(targets(), (std::vector<std::uint64_t>{1, 0, 2}));
    }
    EXPECT_EQ(partner_ids(state, given), (std::vector<std::uint64_t>{1}));
    // Both 2 and the unit rewrite f(a) in clause 6, and 2 is answered. Once 2 is deleted, the unit
    // takes its place.
    EXPECT_EQ(state.least_rewriting_demodulator(rewritable), std::optional<std::uint64_t>(2));

    state.delete_kept(std::vector<std::uint64_t>{test.victim});
    EXPECT_EQ(queue(), without({0, 2}, test.victim));
    EXPECT_EQ(state.backward_subsumption_candidates(subsumer), without({1, 0}, test.victim));
    EXPECT_EQ(targets(), without({1, 0, 2}, test.victim));
    EXPECT_EQ(partner_ids(state, given), without({1}, test.victim));
    EXPECT_EQ(state.least_rewriting_demodulator(rewritable), std::optional<std::uint64_t>(test.victim == 2 ? unit : 2));
    // Even when clause 1 is the victim, it is still found as the forward subsumer of clause 6.
    EXPECT_EQ(state.forward_subsumer(rewritable, state.text_of(6)), std::make_pair(true, std::uint64_t{1}));
  }
}

}  // namespace
}  // namespace kestrimund
