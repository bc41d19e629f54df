#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fol/clause.h"
#include "selection/clause_selector.h"
#include "selection/selection_rng.h"

namespace kestrimund {

// What a learned model offers the caching selector: clauses in, one output
// vector per clause out, and a score per output vector.
class ClauseEmbedder {
 public:
  virtual ~ClauseEmbedder() = default;
  // One output vector per clause, in order; `clauses` is never empty. A
  // model failure throws InternalError.
  virtual std::vector<std::vector<float>> embed(const TermBank& bank, std::span<const Clause* const> clauses) = 0;
  // One score per output vector, in order.
  virtual std::vector<float> score(std::span<const std::vector<float>* const> outputs) = 0;
};

// Position drawn from softmax(scores) with one draw of `rng`, or nothing when
// rounding or NaN leaves every cumulative probability at or below the draw.
// The float widths of each step are fixed so that draws are reproducible:
// max and differences in float, exponentials, sum and cumulation in double.
std::optional<std::size_t> draw_softmax_position(std::span<const float> scores, SelectionRng& rng);

// Clauses per embed call. One call cannot be interrupted, so the run's
// deadline is looked at between calls of at most this many clauses; the
// cost per clause of a model call no longer falls beyond about this size.
inline constexpr std::size_t kEmbedChunkSize = 128;

// The given-clause selector over a learned model. Each clause is embedded
// once per run (outputs are cached by clause id), in calls of at most
// kEmbedChunkSize clauses; every selection scores all queued clauses and
// draws one by softmax with the selection generator. When the run's time is
// up between two embed calls, the selection is given up.
class CachingSelector final : public ClauseSelector {
 public:
  explicit CachingSelector(std::unique_ptr<ClauseEmbedder> model);

  std::optional<std::uint64_t> select(const TermBank& bank, std::deque<std::uint64_t>& unprocessed,
                                      const std::vector<Clause>& clauses) override;
  std::string name() const override { return "caching_selector"; }
  void reset() override;
  std::optional<SelectorStats> stats() const override { return current_stats(); }
  void watch_deadline(std::function<bool()> time_is_up) override { time_is_up_ = std::move(time_is_up); }
  SelectorStats current_stats() const { return {cache_hits_, cache_misses_, embed_time_, score_time_}; }

  std::uint64_t rng_state() const { return rng_.state(); }
  bool is_cached(std::uint64_t clause_id) const { return cache_.contains(clause_id); }
  ClauseEmbedder& model() { return *model_; }

 private:
  // Clause ids hashed with a key drawn per selector, so that no fixed set of
  // ids collides for every run.
  struct KeyedIdHash {
    std::uint64_t key = 0;
    std::size_t operator()(std::uint64_t id) const noexcept;
  };

  // False when the run's time was up before every missing clause was
  // embedded (those embedded so far stay cached).
  bool embed_missing(const TermBank& bank, const std::vector<std::uint64_t>& missing,
                     const std::vector<Clause>& clauses);

  std::unique_ptr<ClauseEmbedder> model_;
  std::function<bool()> time_is_up_;
  std::unordered_map<std::uint64_t, std::vector<float>, KeyedIdHash> cache_;
  SelectionRng rng_;
  std::uint64_t cache_hits_ = 0;
  std::uint64_t cache_misses_ = 0;
  std::chrono::nanoseconds embed_time_{0};
  std::chrono::nanoseconds score_time_{0};
  // Per-selection scratch, kept to avoid reallocating every iteration.
  std::vector<std::uint64_t> missing_;
  std::vector<const Clause*> missing_clauses_;
  std::vector<const std::vector<float>*> queued_outputs_;
};

}  // namespace kestrimund
