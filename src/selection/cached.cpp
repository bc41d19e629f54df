/*
 * Implements the model-backed selector. Queued ids that have no cached output are embedded in
 * chunks, all queued outputs are scored in one model call, and a position is drawn from the
 * softmax of the scores. The cache, counters and generator persist across the selections of a run,
 * and reset clears them. The deadline test set through watch_deadline is consulted only between
 * embed chunks. Embed and score times are accumulated with an overflow check.
 */
#include "selection/cached.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "fol/internal_error.h"
#include "fol/keys.h"

namespace kestrimund {
namespace {

std::uint64_t fresh_hash_key() {
  std::random_device device;
  // Two draws are combined, one shifted up by 32 bits, into one 64-bit key.
  return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

void add_checked(std::chrono::nanoseconds& total, std::chrono::nanoseconds elapsed) {
  using Rep = std::chrono::nanoseconds::rep;
  // Throws rather than letting the running total wrap; only positive increments are checked.
  if (elapsed.count() > 0 && total.count() > std::numeric_limits<Rep>::max() - elapsed.count()) {
    throw InternalError("caching selector: duration overflow");
  }
  total += elapsed;
}

}  // namespace

std::size_t CachingSelector::KeyedIdHash::operator()(std::uint64_t id) const noexcept {
  return static_cast<std::size_t>(hash_mix(id ^ key));
}

std::optional<std::size_t> draw_softmax_position(std::span<const float> scores, SelectionRng& rng) {
  float max_score = -std::numeric_limits<float>::infinity();
  for (float s : scores) {
    if (s > max_score) max_score = s;  // false for NaN: a NaN never becomes the maximum
  }
  // Two passes over the exponentials instead of a stored vector: exp is
  // deterministic, so recomputing gives the same w_i.
  double sum = -0.0;
  // Subtracting the maximum keeps every exponent at or below zero for finite scores, so each term
  // is at most 1 and the sum cannot overflow.
  for (float s : scores) {
    const float difference = s - max_score;
    sum += std::exp(static_cast<double>(difference));
  }
  const double u = rng.next_uniform();
  double cumulative = 0.0;
  for (std::size_t i = 0; i < scores.size(); ++i) {
    const float difference = scores[i] - max_score;
    cumulative += std::exp(static_cast<double>(difference)) / sum;
    // Example: scores {1, 1} give terms 1 and 1 and a sum of 2, so the cumulative values are 0.5
    // then 1.0, and a draw of 0.7 returns position 1. A NaN score, or all scores at minus
    // infinity, makes the differences NaN, so no comparison holds and nothing is returned.
    if (u < cumulative) return i;
  }
  return std::nullopt;
}

CachingSelector::CachingSelector(std::unique_ptr<ClauseEmbedder> model)
    : model_(std::move(model)), cache_(0, KeyedIdHash{fresh_hash_key()}) {
  // The check runs on model_ after the move, so a null model throws before the selector can be
  // used.
  if (!model_) throw InternalError("caching selector needs a model");
}

void CachingSelector::reset() {
  cache_.clear();
  // Restoring the generator's default state makes each run draw the same sequence; the model and
  // the deadline test are kept.
  rng_ = SelectionRng();
  cache_hits_ = 0;
  cache_misses_ = 0;
  embed_time_ = std::chrono::nanoseconds{0};
  score_time_ = std::chrono::nanoseconds{0};
}

bool CachingSelector::embed_missing(const TermBank& bank, const std::vector<std::uint64_t>& missing,
                                    const std::vector<Clause>& clauses) {
  // All pointers are gathered first so that each chunk can be handed to the model as a subspan.
  missing_clauses_.clear();
  for (std::uint64_t id : missing) {
    if (id >= clauses.size()) throw InternalError("queued clause id out of range: " + std::to_string(id));
    missing_clauses_.push_back(&clauses[id]);
  }
  // Example: 300 missing clauses are embedded in calls of 128, 128 and 44, with the deadline
  // tested before each call, including the first.
  for (std::size_t begin = 0; begin < missing.size(); begin += kEmbedChunkSize) {
    if (time_is_up_ && time_is_up_()) return false;
    const std::size_t size = std::min(kEmbedChunkSize, missing.size() - begin);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::vector<float>> outputs =
        model_->embed(bank, std::span<const Clause* const>(missing_clauses_).subspan(begin, size));
    add_checked(embed_time_, std::chrono::steady_clock::now() - start);
    // Clauses beyond the outputs the model returned stay uncached, so the lookup in select then
    // throws InternalError for them.
    const std::size_t stored = std::min(outputs.size(), size);
    for (std::size_t k = 0; k < stored; ++k) cache_.insert_or_assign(missing[begin + k], std::move(outputs[k]));
  }
  return true;
}

std::optional<std::uint64_t> CachingSelector::select(const TermBank& bank, std::deque<std::uint64_t>& unprocessed,
                                                     const std::vector<Clause>& clauses) {
  const std::size_t n = unprocessed.size();
  if (n == 0) return std::nullopt;
  // A single waiting clause is taken without a model call, without a draw and without touching the
  // hit or miss counts.
  if (n == 1) {
    const std::uint64_t only = unprocessed.front();
    unprocessed.pop_front();
    return only;
  }

  missing_.clear();
  for (std::uint64_t id : unprocessed) {
    if (!cache_.contains(id)) missing_.push_back(id);
  }
  // Hits and misses are counted before embedding, so they also include selections later given up
  // at the deadline.
  cache_hits_ += n - missing_.size();
  cache_misses_ += missing_.size();
  // Giving up here returns before the queue is changed, leaving it as it was.
  if (!missing_.empty() && !embed_missing(bank, missing_, clauses)) return std::nullopt;

  queued_outputs_.clear();
  for (std::uint64_t id : unprocessed) {
    auto found = cache_.find(id);
    if (found == cache_.end()) {
      throw InternalError("caching selector: no model output for clause " + std::to_string(id));
    }
    // These pointers into the cache stay valid because nothing is inserted between here and the
    // score call.
    queued_outputs_.push_back(&found->second);
  }

  const auto start = std::chrono::steady_clock::now();
  const std::vector<float> scores = model_->score(queued_outputs_);
  add_checked(score_time_, std::chrono::steady_clock::now() - start);
  if (scores.size() != n) {
    throw InternalError("caching selector: model gave " + std::to_string(scores.size()) + " scores for " +
                        std::to_string(n) + " clauses");
  }

  const std::optional<std::size_t> drawn = draw_softmax_position(scores, rng_);
  // When the draw yields no position, the last queued clause is taken.
  const std::size_t position = drawn.value_or(n - 1);
  const std::uint64_t chosen = unprocessed[position];
  unprocessed.erase(unprocessed.begin() + static_cast<std::ptrdiff_t>(position));
  return chosen;
}

}  // namespace kestrimund
