/*
 * Picks the given clause by mixing age and weight: one draw from the selector's generator per
 * selection decides between the oldest waiting clause and the lightest one. Over a deque, the
 * lightest clause is found by scanning every waiting id, and weights are cached by clause id in
 * weights_. Over a ClauseQueue, the queue's own keyed heap supplies the lightest clause. Both
 * paths check each id they read against the clause list and throw InternalError on an id out of
 * range.
 */
#include "selection/age_weight.h"

#include <algorithm>
#include <limits>
#include <string>

#include "fol/internal_error.h"

namespace kestrimund {

std::optional<std::uint64_t> AgeWeightSelector::select(const TermBank& bank, std::deque<std::uint64_t>& unprocessed,
                                                       const std::vector<Clause>& clauses) {
  if (unprocessed.empty()) return std::nullopt;
  const double u = rng_.next_uniform();
  // The age pick happens only when the draw falls strictly below ratio_. The draw is taken on
  // every non-empty selection, even with one clause waiting, so the generator advances exactly
  // once per such selection.
  if (ratio_ > u) {
    const std::uint64_t oldest = unprocessed.front();
    if (oldest >= clauses.size()) throw InternalError("queued clause id out of range: " + std::to_string(oldest));
    unprocessed.pop_front();
    return oldest;
  }
  std::size_t best_position = 0;
  std::uint64_t best_weight = std::numeric_limits<std::uint64_t>::max();
  for (std::size_t position = 0; position < unprocessed.size(); ++position) {
    const std::uint64_t id = unprocessed[position];
    if (id >= clauses.size()) throw InternalError("queued clause id out of range: " + std::to_string(id));
    const std::uint64_t weight = weight_of(bank, id, clauses[id]);
    // Strict less-than keeps the earliest position among equal weights: weights 5, 3, 3 choose
    // position 1, matching the queue path's tie rule.
    if (position == 0 || weight < best_weight) {
      best_weight = weight;
      best_position = position;
    }
  }
  const std::uint64_t chosen = unprocessed[best_position];
  unprocessed.erase(unprocessed.begin() + static_cast<std::ptrdiff_t>(best_position));
  return chosen;
}

std::optional<std::uint64_t> AgeWeightSelector::select_from_queue(const TermBank& bank, ClauseQueue& unprocessed,
                                                                  const std::vector<Clause>& clauses) {
  if (unprocessed.empty()) return std::nullopt;
  const double u = rng_.next_uniform();
  const auto checked = [&clauses](std::uint64_t id) {
    if (id >= clauses.size()) throw InternalError("queued clause id out of range: " + std::to_string(id));
    return id;
  };
  if (ratio_ > u) {
    checked(unprocessed.front());
    return unprocessed.pop_front();
  }
  // A clause's weight never changes, so the queue keeps it with the entry.
  return unprocessed.pop_least([&](std::uint64_t id) { return clause_weight(bank, clauses[checked(id)]); });
}

std::uint64_t AgeWeightSelector::weight_of(const TermBank& bank, std::uint64_t id, const Clause& clause) {
  // Growth at least doubles the table, so ids arriving one at a time resize it only a logarithmic
  // number of times.
  if (id >= weights_.size()) weights_.resize(std::max<std::size_t>(id + 1, weights_.size() * 2));
  CachedWeight& cached = weights_[id];
  const std::size_t size = clause.literals.size();
  if (cached.literals == clause.literals.data() && cached.size == size && cached.literals != nullptr) {
    return cached.weight;
  }
  const std::uint64_t weight = clause_weight(bank, clause);
  // A weight or size that does not fit 32 bits is never cached, so that clause is weighed again on
  // every scan.
  if (weight < std::numeric_limits<std::uint32_t>::max() && size < std::numeric_limits<std::uint32_t>::max()) {
    cached = CachedWeight{clause.literals.data(), static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(weight)};
  }
  return weight;
}

}  // namespace kestrimund
