/*
 * Tests AgeWeightSelector and the SelectionRng it draws from. The generator's first three draws
 * and states are pinned, and the selector tests rely on them. A draw below the ratio takes the id
 * at the queue's front; any other draw takes the lightest clause, and among equal weights the one
 * nearest the front. Other tests cover the empty queue, weights that follow the clauses passed in,
 * a queued id with no clause, and a long randomised check that ClauseQueue's select_from_queue
 * picks exactly what the deque scan picks.
 */
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

#include "fol/internal_error.h"
#include "selection/age_weight.h"
#include "selection/selection_rng.h"
#include "term_builder.h"

namespace kestrimund {
namespace {

using testing::clause;

// A fresh selector starts at kSeed, so these values decide the first three picks of every selector
// test below.
TEST(SelectionRng, FirstThreeDraws) {
  SelectionRng rng;
  const std::uint64_t states[] = {578673459679314182ULL, 9383619854758504463ULL, 608924598424648612ULL};
  const double draws[] = {0.03136995108798146, 0.5086870514787734, 0.03300986858084798};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(rng.next_uniform(), draws[i]) << i;
    EXPECT_EQ(rng.state(), states[i]) << i;
  }
}

// Clauses of the given weights: a unit p(...) whose weight is 1 + args.
std::vector<Clause> clauses_of_weights(TermBank& bank, const std::vector<int>& weights) {
  std::vector<Clause> out;
  // Weight w is built as p with w-1 arguments `a`: w = 3 gives p(a,a) and w = 1 gives a bare p.
  // The EXPECT checks that clause_weight agrees with this construction.
  for (int w : weights) {
    std::string text = "p";
    if (w > 1) {
      text += "(";
      for (int i = 1; i < w; ++i) text += (i > 1 ? ",a" : "a");
      text += ")";
    }
    out.push_back(clause(bank, text));
    EXPECT_EQ(clause_weight(bank, out.back()), static_cast<std::uint64_t>(w));
  }
  return out;
}

TEST(AgeWeightSelector, RatioHalfTakesOldestLightestOldest) {
  TermBank bank;
  // ids 0..3 with weights 5, 4, 1, 3
  std::vector<Clause> clauses = clauses_of_weights(bank, {5, 4, 1, 3});
  std::deque<std::uint64_t> queue = {0, 1, 2, 3};
  // Trace: 0.031 < 0.5 takes the front, id 0. Then 0.509 >= 0.5 takes the lightest of 1, 2 and 3
  // (weights 4, 1, 3), which is id 2. Then 0.033 takes the new front, id 1. Only id 3 is left.
  AgeWeightSelector selector(0.5);
  EXPECT_EQ(selector.select(bank, queue, clauses), 0u);  // u = 0.031: oldest
  EXPECT_EQ(selector.select(bank, queue, clauses), 2u);  // u = 0.509: lightest
  EXPECT_EQ(selector.select(bank, queue, clauses), 1u);  // u = 0.033: oldest
  EXPECT_EQ(queue, (std::deque<std::uint64_t>{3}));
}

TEST(AgeWeightSelector, LightestNearestTheFrontWins) {
  TermBank bank;
  std::vector<Clause> clauses = clauses_of_weights(bank, {9, 9, 1, 9, 9, 3, 9, 9, 9, 1});
  std::deque<std::uint64_t> queue = {5, 2, 9};
  // With ratio 0 every pick goes by weight. Ids 2 and 9 both weigh 1 and 2 stands nearer the
  // front; id 5 is oldest but weighs 3.
  AgeWeightSelector selector(0.0);
  EXPECT_EQ(selector.select(bank, queue, clauses), 2u);
  EXPECT_EQ(queue, (std::deque<std::uint64_t>{5, 9}));
}

TEST(AgeWeightSelector, RatioEqualToDrawTakesLightest) {
  TermBank bank;
  std::vector<Clause> clauses = clauses_of_weights(bank, {3, 1});
  std::deque<std::uint64_t> queue = {0, 1};
  // The ratio equals the first draw exactly, and that draw still goes to weight, so the
  // oldest-first test is strict (u < ratio) and id 1 of weight 1 wins.
  AgeWeightSelector selector(0.03136995108798146);
  EXPECT_EQ(selector.select(bank, queue, clauses), 1u);
}

TEST(AgeWeightSelector, RatioOneAlwaysOldest) {
  TermBank bank;
  std::vector<Clause> clauses = clauses_of_weights(bank, {3, 1, 2});
  std::deque<std::uint64_t> queue = {0, 1, 2};
  // Each of the three pinned draws is below 1, so every pick is the front and the ids come back in
  // admission order.
  AgeWeightSelector selector(1.0);
  for (std::uint64_t expected : {0u, 1u, 2u}) EXPECT_EQ(selector.select(bank, queue, clauses), expected);
}

TEST(AgeWeightSelector, EmptyQueueDrawsNothing) {
  TermBank bank;
  std::vector<Clause> clauses;
  std::deque<std::uint64_t> queue;
  // An empty queue gives nullopt without drawing, so the generator stays at its seed; reset on an
  // untouched selector leaves it there too.
  AgeWeightSelector selector(0.5);
  EXPECT_EQ(selector.select(bank, queue, clauses), std::nullopt);
  EXPECT_EQ(selector.rng_state(), SelectionRng::kSeed);
  selector.reset();
  EXPECT_EQ(selector.rng_state(), SelectionRng::kSeed);
}

TEST(AgeWeightSelector, NameAndStats) {
  AgeWeightSelector selector(0.5);
  EXPECT_EQ(selector.name(), "AgeWeight");
  EXPECT_EQ(selector.stats(), std::nullopt);
}

TEST(AgeWeightSelector, ClauseWeightCountsPredicateAndArguments) {
  TermBank bank;
  // Counts symbol occurrences: p, X, q, f and a make 5. The negation and the disjunction add
  // nothing.
  EXPECT_EQ(clause_weight(bank, clause(bank, "p(X) | ~q(f(a))")), 5u);
}

TEST(AgeWeightSelector, WeightsFollowTheClausesHandedIn) {
  // Weights are remembered per clause id; a clause under an id that now
  // holds other literals is weighed again.
  TermBank bank;
  AgeWeightSelector selector(0.0);
  std::vector<Clause> first = clauses_of_weights(bank, {1, 5});
  std::deque<std::uint64_t> queue = {0, 1};
  EXPECT_EQ(selector.select(bank, queue, first), 0u);
  // The same ids now weigh 6 and 2, and the pick becomes 1, so weights read from the first list
  // are not reused for a new list.
  std::vector<Clause> second = clauses_of_weights(bank, {6, 2});
  queue = {0, 1};
  EXPECT_EQ(selector.select(bank, queue, second), 1u);
  // Id 0 now holds a bare p of weight 1, so the pick must change to 0; a weight kept from its
  // earlier six-symbol literal would still give 1.
  second[0] = clause(bank, "p");
  queue = {0, 1};
  EXPECT_EQ(selector.select(bank, queue, second), 0u);
}

TEST(AgeWeightSelector, QueuedIdOutsideTheListIsAnInternalError) {
  TermBank bank;
  std::vector<Clause> clauses = clauses_of_weights(bank, {1});
  // Id 4 has no clause in a list of one; the selector reports this as InternalError.
  std::deque<std::uint64_t> queue = {0, 4};
  AgeWeightSelector selector(0.0);
  EXPECT_THROW(selector.select(bank, queue, clauses), InternalError);
}

// The queue's pick against the scan over a deque: two selectors with one
// seed see the same admissions, removals and picks, and must choose alike
// and leave the same clauses waiting, in the same order.
TEST(AgeWeightSelector, QueuePicksAreTheScanPicks) {
  struct Run {
    double ratio;
    std::uint64_t seed;
    bool ascending;  // the loop admits ascending ids; other callers need not
  };
  // Each run varies ratio, seed and admission order. The shuffled runs admit ids out of numeric
  // order, so the queue's order cannot be taken from the ids themselves.
  const Run runs[] = {{0.5, 1, true}, {0.0, 2, true}, {0.9, 3, true}, {0.5, 4, false}, {0.2, 5, false}};
  for (const Run& run : runs) {
    TermBank bank;
    // Few distinct weights, so that ties are common.
    std::mt19937_64 rng(run.seed);
    std::vector<int> weights;
    // Weights 1 to 6 only, so many clauses tie and the front-most-on-ties rule is exercised often.
    for (int i = 0; i < 4000; ++i) weights.push_back(1 + static_cast<int>(rng() % 6));
    const std::vector<Clause> clauses = clauses_of_weights(bank, weights);
    std::vector<std::uint64_t> admission_order(clauses.size());
    for (std::uint64_t id = 0; id < clauses.size(); ++id) admission_order[id] = id;
    if (!run.ascending) std::shuffle(admission_order.begin(), admission_order.end(), rng);

    AgeWeightSelector scan(run.ratio);
    AgeWeightSelector ordered(run.ratio);
    std::deque<std::uint64_t> deque;
    ClauseQueue queue;
    std::size_t admitted = 0;
    std::size_t picks = 0;
    for (int step = 0; step < 12000; ++step) {
      // Roll 0 to 4 admits a burst of 1 to 4 ids (as does any roll on an empty deque while ids
      // remain); 5 and 6 remove a random queued id; the rest make both selectors pick.
      const std::uint64_t roll = rng() % 10;
      if ((roll < 5 || deque.empty()) && admitted < admission_order.size()) {
        for (std::uint64_t burst = 1 + rng() % 4; burst > 0 && admitted < admission_order.size(); --burst) {
          deque.push_back(admission_order[admitted]);
          queue.push_back(admission_order[admitted]);
          ++admitted;
        }
      } else if (roll < 7 && !deque.empty()) {
        // A removal from anywhere, as backward simplification does.
        const auto at = deque.begin() + static_cast<std::ptrdiff_t>(rng() % deque.size());
        ASSERT_TRUE(queue.remove(*at)) << *at;
        // Removing the same id a second time must report false, so remove only succeeds for ids
        // still queued.
        EXPECT_FALSE(queue.remove(*at));
        deque.erase(at);
      } else {
        const auto expected = scan.select(bank, deque, clauses);
        ASSERT_EQ(ordered.select_from_queue(bank, queue, clauses), expected) << "seed " << run.seed << " step " << step;
        picks += expected.has_value();
      }
      ASSERT_EQ(queue.size(), deque.size());
      // Sizes are compared at every step; the full order only every 97th step, which keeps the
      // test fast.
      if (step % 97 == 0) {
        ASSERT_EQ(queue.ids(), deque) << "seed " << run.seed << " step " << step;
      }
    }
    // Ensures the run actually exercised picking; with 30% of steps picking over 12000 steps this
    // is well clear.
    EXPECT_GT(picks, 1200u);
    // Equal generator states show both selectors drew equally often, including skipping the draw
    // on empty queues.
    EXPECT_EQ(ordered.rng_state(), scan.rng_state());
  }
}

}  // namespace
}  // namespace kestrimund
