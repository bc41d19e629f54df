/*
 * Exercises the retrieval structures behind clause lookup: a posting list that compacts retired
 * ids lazily, the flattened term form and the discrimination tree that reads it, an inline stack
 * that spills past its capacity, interned renaming suffixes, and the saturation state's prefilter
 * for backward subsumption candidates. Each test builds its own TermBank, so interned names never
 * cross tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fol/small_stack.h"
#include "saturation/discrimination_tree.h"
#include "saturation/retrieval_index.h"
#include "saturation/state.h"
#include "selection/age_weight.h"
#include "term_builder.h"

namespace kestrimund {
namespace {

using testing::clause;
using testing::term;

TEST(PostingIndex, RetiredIdsLeaveOnceHalfTheListIsGone) {
  PostingIndex index;
  std::vector<bool> live(40, true);
  for (std::uint64_t id = 0; id < 40; ++id) index.add(7, id);
  const auto is_live = [&](std::uint64_t id) { return live[id]; };
  // Retiring fewer than half keeps the list whole: readers filter.
  for (std::uint64_t id = 0; id < 19; ++id) {
    // Only even ids die here, 19 of the 40, with one retire call per death; below half, the list
    // keeps all 40 entries.
    live[id * 2] = false;
    index.retire(7, is_live);
  }
  EXPECT_EQ(index.find(7).size(), 40u);
  // The twentieth dead id reaches half of 40, so this retire compacts the list down to the 20 odd
  // ids, still ascending.
  live[38] = false;
  index.retire(7, is_live);
  const auto ids = index.find(7);
  ASSERT_EQ(ids.size(), 20u);
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  EXPECT_TRUE(std::all_of(ids.begin(), ids.end(), [](std::uint64_t id) { return id % 2 == 1; }));
  // Unknown keys are ignored.
  index.retire(8, is_live);
  EXPECT_TRUE(index.find(8).empty());
}

TEST(FlatTerm, EndsFollowSubtermSizes) {
  TermBank bank;
  FlatTerm flat;
  // The second append continues the same arrays, so c sits at position 5. Each ends[i] is one past
  // the last position of the subterm starting at i; for example g(X,a) spans positions 1 to 3,
  // giving 4.
  flat.append(bank, term(bank, "f(g(X,a),b)"));
  flat.append(bank, term(bank, "c"));
  // f g X a b c
  EXPECT_EQ(flat.ends, (std::vector<std::uint32_t>{5, 4, 3, 4, 5, 6}));
  // The variable at position 2 is keyed as a wildcard, and terms keeps each position's subterm id.
  EXPECT_EQ(flat.keys[2], FlatTerm::kWildcard);
  EXPECT_EQ(flat.terms[1], term(bank, "g(X,a)"));
}

TEST(DiscriminationTree, GeneralizationsAndRemoval) {
  TermBank bank;
  DiscriminationTree tree;
  tree.insert(bank, term(bank, "f(X,a)"), 1);
  tree.insert(bank, term(bank, "f(b,Y)"), 2);
  tree.insert(bank, term(bank, "g(X)"), 3);
  tree.insert(bank, term(bank, "X"), 4);
  const auto found = [&](const std::string& text) {
    FlatTerm query;
    query.append(bank, term(bank, text));
    std::vector<std::uint64_t> out;
    tree.generalizations(query, 0, out);
    std::sort(out.begin(), out.end());
    return out;
  };
  // The lone variable pattern 4 generalizes every query, and f(b,Y) drops out once the first
  // argument is c instead of b.
  EXPECT_EQ(found("f(b,a)"), (std::vector<std::uint64_t>{1, 2, 4}));
  EXPECT_EQ(found("f(c,a)"), (std::vector<std::uint64_t>{1, 4}));
  EXPECT_EQ(found("f(Z,a)"), (std::vector<std::uint64_t>{1, 4}));  // a query variable meets only pattern variables
  EXPECT_EQ(found("g(h(a))"), (std::vector<std::uint64_t>{3, 4}));
  tree.remove(bank, term(bank, "f(X,a)"), 1);
  tree.remove(bank, term(bank, "f(X,a)"), 9);  // not filed: nothing happens
  tree.remove(bank, term(bank, "h(a)"), 2);    // no such path: nothing happens
  EXPECT_EQ(found("f(b,a)"), (std::vector<std::uint64_t>{2, 4}));
  // Only the first removal took effect, leaving three of the four patterns.
  EXPECT_EQ(tree.pattern_count(), 3u);
}

TEST(SmallStack, SpillsPastItsInlineEntriesInStackOrder) {
  SmallStack<std::uint32_t, 4> stack;
  // Ten pushes overflow the four inline entries, yet pops still return 9 down to 0.
  for (std::uint32_t i = 0; i < 10; ++i) stack.push(i);
  EXPECT_EQ(stack.size(), 10u);
  EXPECT_EQ(stack.top(), 9u);
  for (std::uint32_t i = 10; i-- > 0;) EXPECT_EQ(stack.pop(), i);
  EXPECT_TRUE(stack.empty());
}

TEST(TermBank, RenamingSuffixIsTheInternedText) {
  TermBank bank;
  const NameId c17 = bank.renaming_suffix("c", 17);
  // The suffix is the prefix followed by the decimal number, interned once. An empty prefix leaves
  // just the digits, and 2^40 prints in full.
  EXPECT_EQ(c17, bank.intern("c17"));
  EXPECT_EQ(bank.renaming_suffix("c", 17), c17);
  EXPECT_EQ(bank.renaming_suffix("", 2), bank.intern("2"));
  EXPECT_NE(bank.renaming_suffix("", 17), c17);
  EXPECT_EQ(bank.renaming_suffix("c", std::uint64_t{1} << 40), bank.intern("c1099511627776"));
  EXPECT_EQ(bank.renaming_suffix("x", 3), bank.intern("x3"));
}

SaturationConfig plain_config() {
  SaturationConfig config;
  config.timeout = RunTimeout{300, 0};
  return config;
}

TEST(BackwardSubsumptionCandidates, SiftByPredicateAndTopSymbolsOfBothArguments) {
  TermBank bank;
  std::vector<Clause> input;
  for (const char* text : {"p(X,f(a)) | q(b)", "p(X,g(a)) | q(b)", "p(c,f(a)) | r", "q(b)", "p(Y,f(Z))"}) {
    input.push_back(clause(bank, text));
  }
  SaturationState state(bank, plain_config(), std::move(input), std::make_unique<AgeWeightSelector>(0.5));
  // Every input clause is marked kept, and a queried clause never appears among its own
  // candidates.
  for (std::uint64_t id = 0; id < 5; ++id) state.mark_kept(id);
  // p(Y,f(Z)) needs p(_, f(_)): clauses 0 and 2, not 1.
  EXPECT_EQ(state.backward_subsumption_candidates(4), (std::vector<std::uint64_t>{0, 2}));
  // q(b) meets clauses 0 and 1 only.
  EXPECT_EQ(state.backward_subsumption_candidates(3), (std::vector<std::uint64_t>{0, 1}));
  // Deleted clauses are no candidates; processed ones come first.
  state.delete_kept(std::vector<std::uint64_t>{0});
  // With clause 0 gone and clause 2 now processed, each query keeps a single survivor.
  state.mark_processed(2);
  EXPECT_EQ(state.backward_subsumption_candidates(4), (std::vector<std::uint64_t>{2}));
  EXPECT_EQ(state.backward_subsumption_candidates(3), (std::vector<std::uint64_t>{1}));
}

}  // namespace
}  // namespace kestrimund
