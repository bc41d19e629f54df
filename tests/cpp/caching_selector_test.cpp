/*
 * Tests CachingSelector through TableModel, a fake ClauseEmbedder. TableModel embeds a clause as
 * its table score followed by 99, and scores an embedding as its first value. The tests pin these
 * rules: a queue of zero or one id never calls the model or draws; only ids not yet cached are
 * embedded, in queue order and in chunks of kEmbedChunkSize; scores feed a softmax draw using the
 * generator values pinned for SelectionRng, and the back of the queue is taken when the scores
 * break the softmax. Reset clears cache, counters and generator. A deadline checked between chunks
 * abandons the selection but keeps what was embedded. A full saturation run ends as a timeout.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <variant>
#include <memory>
#include <thread>
#include <vector>

#include "fol/internal_error.h"
#include "saturation/state.h"
#include "selection/cached.h"
#include "term_builder.h"

namespace kestrimund {
namespace {

// NaN and infinite scores build the cases in which the softmax cannot be normalised.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Scores each clause by a table keyed by clause id and records what it was
// asked to embed.
struct FakeModelLog {
  // One entry per embed call, holding the clause ids in the order they were passed.
  std::vector<std::vector<std::uint64_t>> embed_calls;
  int score_calls = 0;
};

class TableModel final : public ClauseEmbedder {
 public:
  // The log is held by reference. The fixture owns log_, so it outlives every selector made from
  // it.
  TableModel(std::map<std::uint64_t, float> scores, FakeModelLog& log) : scores_(std::move(scores)), log_(log) {}

  std::vector<std::vector<float>> embed(const TermBank&, std::span<const Clause* const> clauses) override {
    std::vector<std::uint64_t> ids;
    std::vector<std::vector<float>> outputs;
    for (const Clause* c : clauses) {
      ids.push_back(*c->id);
      // Ids missing from the table score 0, so by default every clause ties and the draw alone
      // decides. The trailing 99 is never read by score.
      outputs.push_back({scores_.contains(*c->id) ? scores_.at(*c->id) : 0.0f, 99.0f});
    }
    log_.embed_calls.push_back(ids);
    // Returns one output fewer than clauses asked for; used to break the one-output-per-clause
    // invariant.
    if (drop_outputs) outputs.resize(outputs.size() - 1);
    // The sleeps give the timing counters a known lower bound and let one test overrun the run's
    // time limit.
    if (embed_delay.count() > 0) std::this_thread::sleep_for(embed_delay);
    return outputs;
  }

  std::vector<float> score(std::span<const std::vector<float>* const> outputs) override {
    ++log_.score_calls;
    if (score_delay.count() > 0) std::this_thread::sleep_for(score_delay);
    std::vector<float> result;
    for (const std::vector<float>* output : outputs) result.push_back(output->front());
    return result;
  }

  bool drop_outputs = false;
  std::chrono::milliseconds embed_delay{0};
  std::chrono::milliseconds score_delay{0};

 private:
  std::map<std::uint64_t, float> scores_;
  FakeModelLog& log_;
};

class CachingSelectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::uint64_t id = 0; id < 12; ++id) {
      // Twelve identical p(a) clauses with ids 0..11. The fake model tells them apart only by id,
      // and id 12 lies outside the list.
      Clause c = testing::clause(bank_, "p(a)");
      c.id = id;
      clauses_.push_back(c);
    }
  }

  CachingSelector make(std::map<std::uint64_t, float> scores = {}) {
    auto model = std::make_unique<TableModel>(std::move(scores), log_);
    // The selector owns the model; model_ is a borrowed pointer so a test can change delays or
    // drop_outputs after make. It is valid only while that selector lives.
    model_ = model.get();
    CachingSelector selector(std::move(model));
    // Reset brings the generator to 12345 and empties cache and counters, as
    // ResetForgetsCacheCountersAndGenerator checks.
    selector.reset();
    return selector;
  }

  std::optional<std::uint64_t> select(CachingSelector& selector, std::deque<std::uint64_t>& queue) {
    return selector.select(bank_, queue, clauses_);
  }

  TermBank bank_;
  std::vector<Clause> clauses_;
  FakeModelLog log_;
  TableModel* model_ = nullptr;
};

TEST_F(CachingSelectorTest, EmptyQueueChangesNothing) {
  CachingSelector selector = make();
  std::deque<std::uint64_t> queue;
  EXPECT_EQ(select(selector, queue), std::nullopt);
  // Neither the generator nor the counters move when there is nothing to choose.
  EXPECT_EQ(selector.rng_state(), 12345u);
  EXPECT_EQ(selector.current_stats(), SelectorStats{});
  EXPECT_TRUE(log_.embed_calls.empty());
}

TEST_F(CachingSelectorTest, SingleClauseIsTakenWithoutModel) {
  CachingSelector selector = make();
  std::deque<std::uint64_t> queue{4};
  // With one id there is nothing to rank, so it is taken without embedding, scoring or drawing.
  EXPECT_EQ(select(selector, queue), 4u);
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(selector.rng_state(), 12345u);
  EXPECT_EQ(selector.current_stats(), SelectorStats{});
  EXPECT_TRUE(log_.embed_calls.empty());
  EXPECT_EQ(log_.score_calls, 0);
}

TEST_F(CachingSelectorTest, EqualScoresFollowTheGenerator) {
  CachingSelector selector = make();
  std::deque<std::uint64_t> queue{0, 1};
  // Two equal scores give probabilities 0.5 each. The cumulative walk puts u = 0.031 in [0, 0.5),
  // position 0, and u = 0.509 past it, position 1.
  EXPECT_EQ(select(selector, queue), 0u);  // u = 0.03136995108798146
  EXPECT_EQ(selector.rng_state(), 578673459679314182u);
  EXPECT_EQ(queue, (std::deque<std::uint64_t>{1}));

  queue = {0, 1};
  EXPECT_EQ(select(selector, queue), 1u);  // u = 0.5086870514787734
  EXPECT_EQ(selector.rng_state(), 9383619854758504463u);
  EXPECT_EQ(queue, (std::deque<std::uint64_t>{0}));
}

TEST_F(CachingSelectorTest, OnlyUncachedClausesAreEmbeddedInQueueOrder) {
  CachingSelector selector = make();
  std::deque<std::uint64_t> queue{3, 10};
  select(selector, queue);
  ASSERT_EQ(log_.embed_calls.size(), 1u);

  queue = {7, 3, 9};
  // 3 was cached by the first call (1 hit); 7 and 9 are new, so 2 + 2 = 4 misses and only they are
  // embedded.
  select(selector, queue);
  ASSERT_EQ(log_.embed_calls.size(), 2u);
  EXPECT_EQ(log_.embed_calls[1], (std::vector<std::uint64_t>{7, 9}));
  EXPECT_EQ(selector.current_stats().cache_hits, 1u);
  EXPECT_EQ(selector.current_stats().cache_misses, 4u);
  EXPECT_EQ(queue.size(), 2u);

  // Everything is cached now: no embed call at all.
  queue = {9, 7, 3, 10};
  // All four ids are cached, giving 1 + 4 = 5 hits and no embed call. Scoring still runs on every
  // selection of two or more ids, hence 3 score calls.
  select(selector, queue);
  EXPECT_EQ(log_.embed_calls.size(), 2u);
  EXPECT_EQ(selector.current_stats().cache_hits, 5u);
  EXPECT_EQ(log_.score_calls, 3);
}

TEST_F(CachingSelectorTest, IdQueuedTwiceIsEmbeddedTwice) {
  CachingSelector selector = make();
  std::deque<std::uint64_t> queue{5, 5};
  // Both copies are missing from the cache when the batch is built, so each is embedded and
  // counted as a miss.
  EXPECT_EQ(select(selector, queue), 5u);
  EXPECT_EQ(log_.embed_calls.at(0), (std::vector<std::uint64_t>{5, 5}));
  EXPECT_EQ(selector.current_stats().cache_misses, 2u);
}

TEST_F(CachingSelectorTest, ScoresThatBreakTheSoftmaxTakeTheBackOfTheQueue) {
  struct Case {
    const char* what;
    std::map<std::uint64_t, float> scores;
  };
  // Each case breaks normalisation: a NaN anywhere, a +inf, or all -inf, which sums to zero.
  // Wherever the bad score sits, the selector takes the back id, 2, in every round.
  const Case cases[] = {
      {"NaN in front", {{0, kNaN}, {1, 1.0f}, {2, 2.0f}}},
      {"NaN in the middle", {{0, 1.0f}, {1, kNaN}, {2, 2.0f}}},
      {"positive infinity", {{0, kInf}, {1, 1.0f}, {2, 2.0f}}},
      {"all negative infinity", {{0, -kInf}, {1, -kInf}, {2, -kInf}}},
  };
  for (const Case& c : cases) {
    CachingSelector selector = make(c.scores);
    for (int round = 0; round < 3; ++round) {
      std::deque<std::uint64_t> queue{0, 1, 2};
      EXPECT_EQ(select(selector, queue), 2u) << c.what;
      EXPECT_EQ(queue, (std::deque<std::uint64_t>{0, 1})) << c.what;
    }
  }
}

TEST_F(CachingSelectorTest, NegativeInfinityNextToFiniteScoreIsNeverDrawn) {
  // exp(-inf) = 0 gives id 1 probability 0, so a single -inf beside a finite score is not a
  // breaking case and id 0 wins every round.
  CachingSelector selector = make({{0, 0.0f}, {1, -kInf}});
  for (int round = 0; round < 20; ++round) {
    std::deque<std::uint64_t> queue{0, 1};
    EXPECT_EQ(select(selector, queue), 0u) << round;
  }
}

TEST_F(CachingSelectorTest, DominantScoreIsTaken) {
  // Score 50 against 0 leaves the others with about e^-50 each, so the cumulative walk passes them
  // for any of the pinned draws.
  CachingSelector selector = make({{6, 50.0f}});
  std::deque<std::uint64_t> queue{1, 2, 6, 8};
  EXPECT_EQ(select(selector, queue), 6u);
  EXPECT_EQ(queue, (std::deque<std::uint64_t>{1, 2, 8}));
}

TEST_F(CachingSelectorTest, ResetForgetsCacheCountersAndGenerator) {
  CachingSelector selector = make();
  std::deque<std::uint64_t> queue{0, 1, 2};
  select(selector, queue);
  ASSERT_NE(selector.current_stats(), SelectorStats{});
  selector.reset();
  EXPECT_EQ(selector.stats(), SelectorStats{});
  EXPECT_EQ(selector.rng_state(), 12345u);
  EXPECT_FALSE(selector.is_cached(0));

  queue = {0, 1, 2};
  select(selector, queue);
  // The cache was emptied, so all three ids are embedded again and counted as fresh misses.
  EXPECT_EQ(log_.embed_calls.back(), (std::vector<std::uint64_t>{0, 1, 2}));
  EXPECT_EQ(selector.current_stats().cache_misses, 3u);
}

TEST_F(CachingSelectorTest, NameAndTimedModelCalls) {
  CachingSelector selector = make();
  EXPECT_EQ(selector.name(), "caching_selector");
  model_->embed_delay = std::chrono::milliseconds(3);
  model_->score_delay = std::chrono::milliseconds(2);
  std::deque<std::uint64_t> queue{0, 1};
  select(selector, queue);
  const SelectorStats stats = *selector.stats();
  // The recorded times include the fake's sleeps, so each is at least as long as its delay.
  EXPECT_GE(stats.embed_time, std::chrono::milliseconds(3));
  EXPECT_GE(stats.score_time, std::chrono::milliseconds(2));
}

TEST_F(CachingSelectorTest, BrokenInvariantsThrow) {
  {
    CachingSelector selector = make();
    // Id 12 has no clause among the twelve.
    std::deque<std::uint64_t> queue{0, 12};
    EXPECT_THROW(select(selector, queue), InternalError);
  }
  {
    CachingSelector selector = make();
    // The model returns one output for two clauses, which the selector reports as InternalError.
    model_->drop_outputs = true;
    std::deque<std::uint64_t> queue{0, 1};
    EXPECT_THROW(select(selector, queue), InternalError);
  }
}

// A queue longer than two chunks, over clauses 0..size-1.
class ChunkedEmbeddingTest : public CachingSelectorTest {
 protected:
  // The base SetUp is not called, so the clause list holds exactly ids 0..kQueued-1.
  void SetUp() override {
    for (std::uint64_t id = 0; id < kQueued; ++id) {
      Clause c = testing::clause(bank_, "p(a)");
      c.id = id;
      clauses_.push_back(c);
    }
    for (std::uint64_t id = 0; id < kQueued; ++id) queue_.push_back(id);
  }
  // Two full chunks plus three, so the embed calls have sizes kEmbedChunkSize, kEmbedChunkSize and
  // 3.
  static constexpr std::uint64_t kQueued = 2 * kEmbedChunkSize + 3;
  std::deque<std::uint64_t> queue_;
};

TEST_F(ChunkedEmbeddingTest, NewClausesAreEmbeddedInChunksInQueueOrder) {
  CachingSelector selector = make({{kQueued - 1, 50.0f}});
  // The only high score is in the last chunk, so the pick shows all chunks are embedded before
  // scoring.
  EXPECT_EQ(select(selector, queue_), kQueued - 1);  // its score from the last chunk decides
  ASSERT_EQ(log_.embed_calls.size(), 3u);
  std::vector<std::uint64_t> embedded;
  for (const auto& call : log_.embed_calls) embedded.insert(embedded.end(), call.begin(), call.end());
  std::vector<std::uint64_t> expected(kQueued);
  for (std::uint64_t id = 0; id < kQueued; ++id) expected[id] = id;
  EXPECT_EQ(embedded, expected);
  EXPECT_EQ(log_.embed_calls[0].size(), kEmbedChunkSize);
  EXPECT_EQ(log_.embed_calls[2].size(), 3u);
}

TEST_F(ChunkedEmbeddingTest, TimeUpBetweenChunksGivesTheSelectionUp) {
  struct Case {
    int checks_before_time_is_up;
    std::size_t chunks_embedded;
  };
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}}) {
    log_ = FakeModelLog{};
    CachingSelector selector = make();
    int checks = 0;
    // checks++ >= n makes the first n checks report time left and the next one time up. Case {1,1}
    // therefore embeds one chunk and stops at the second check.
    selector.watch_deadline([&checks, c] { return checks++ >= c.checks_before_time_is_up; });
    std::deque<std::uint64_t> queue = queue_;
    EXPECT_EQ(select(selector, queue), std::nullopt) << c.checks_before_time_is_up;
    // Giving up leaves the queue untouched, the generator at its start and the scorer uncalled.
    EXPECT_EQ(queue, queue_);
    EXPECT_EQ(selector.rng_state(), 12345u);
    EXPECT_EQ(log_.score_calls, 0);
    ASSERT_EQ(log_.embed_calls.size(), c.chunks_embedded);
    // What was embedded stays cached: the next selection embeds only the rest.
    EXPECT_EQ(selector.is_cached(0), c.chunks_embedded > 0);
    selector.watch_deadline([] { return false; });
    EXPECT_TRUE(select(selector, queue).has_value());
    EXPECT_EQ(log_.embed_calls.size(), 3u);
    // The later selection embeds only what is missing, so its first new call starts at the first
    // id after the cached chunks.
    EXPECT_EQ(log_.embed_calls[c.chunks_embedded].front(), c.chunks_embedded * kEmbedChunkSize);
  }
}

TEST_F(CachingSelectorTest, CachedQueueIsChosenWhateverTheClock) {
  CachingSelector selector = make();
  std::deque<std::uint64_t> queue{0, 1, 2};
  select(selector, queue);
  // All three ids are cached, so no embedding is pending and the expired deadline does not stop
  // this pick.
  selector.watch_deadline([] { return true; });
  queue = {0, 1, 2};
  EXPECT_TRUE(select(selector, queue).has_value());
  EXPECT_EQ(queue.size(), 2u);
}

TEST(CachingSelectorRun, TimeUpWhileEmbeddingEndsTheRunAsATimeout) {
  // Three chunks of new clauses, each embed call longer than the whole time
  // limit: the run ends after the first call, before any given clause. The
  // limit leaves the forward phase before it, a few milliseconds of work,
  // ample time on a slow machine.
  TermBank bank;
  std::vector<Clause> input;
  for (std::size_t k = 0; k < 2 * kEmbedChunkSize + 10; ++k) {
    input.push_back(testing::clause(bank, "p(c" + std::to_string(k) + ")"));
  }
  FakeModelLog log;
  auto model = std::make_unique<TableModel>(std::map<std::uint64_t, float>{}, log);
  model->embed_delay = std::chrono::milliseconds(2100);
  SaturationConfig config;
  // The limit expires inside the first embed call, which sleeps longer than the whole limit.
  config.timeout = RunTimeout{2, 0};
  config.enable_profiling = true;
  SaturationState state(bank, config, input, std::make_unique<CachingSelector>(std::move(model)));
  const SaturationOutcome outcome = std::move(state).saturate();
  EXPECT_TRUE(std::holds_alternative<SaturationResult::Timeout>(outcome.result.value));
  EXPECT_EQ(outcome.result.status(), "resource_limit");
  EXPECT_EQ(log.embed_calls.size(), 1u);
  // Every input clause passed the forward phase, one simplification entry each, but no clause was
  // ever given, so only the final record exists.
  ASSERT_EQ(outcome.trace.iterations.size(), 1u);  // the final record only
  EXPECT_EQ(outcome.trace.iterations.back().given_clause, std::nullopt);
  EXPECT_EQ(outcome.trace.iterations.back().simplifications.size(), input.size());
  EXPECT_EQ(outcome.profile->iterations, 0u);
  // The timeout still returns every input clause.
  EXPECT_EQ(outcome.result.clauses().size(), input.size());
}

TEST(SoftmaxDraw, CumulativeWalkWithGeneratorValues) {
  // Draws u = 0.0314, 0.5087, 0.0330 against four equal probabilities.
  SelectionRng rng;
  const std::vector<float> equal(4, 1.5f);
  // Four equal scores give 0.25 each. u = 0.031 lands in [0, 0.25), position 0; 0.509 in [0.5,
  // 0.75), position 2; 0.033 again position 0.
  EXPECT_EQ(draw_softmax_position(equal, rng), 0u);
  EXPECT_EQ(draw_softmax_position(equal, rng), 2u);
  EXPECT_EQ(draw_softmax_position(equal, rng), 0u);
  EXPECT_EQ(rng.state(), 608924598424648612u);
}

TEST(SoftmaxDraw, UnequalScores) {
  // p = softmax([0, ln 3]) = [0.25, 0.75]; u = 0.0314 -> 0, 0.5087 -> 1.
  SelectionRng rng;
  const std::vector<float> scores{0.0f, std::log(3.0f)};
  // With [0.25, 0.75], 0.031 < 0.25 gives 0 and 0.509 passes 0.25, giving 1.
  EXPECT_EQ(draw_softmax_position(scores, rng), 0u);
  EXPECT_EQ(draw_softmax_position(scores, rng), 1u);
}

TEST(SoftmaxDraw, NothingDrawnForNaN) {
  SelectionRng rng;
  const std::vector<float> scores{1.0f, kNaN};
  EXPECT_EQ(draw_softmax_position(scores, rng), std::nullopt);
  // The state after one draw shows the generator advanced even though nothing was drawn.
  EXPECT_EQ(rng.state(), 578673459679314182u);
}

}  // namespace
}  // namespace kestrimund
