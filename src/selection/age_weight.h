#pragma once

#include <vector>

#include "selection/clause_selector.h"
#include "selection/selection_rng.h"

namespace kestrimund {

// Takes the oldest waiting clause with probability `ratio`, otherwise the
// lightest one (the nearest the front among equals). Over a deque the
// lightest is found by a scan; over a run's queue, from the queue's order
// by weight, with the same choice.
class AgeWeightSelector final : public ClauseSelector {
 public:
  explicit AgeWeightSelector(double ratio) : ratio_(ratio) {}

  std::optional<std::uint64_t> select(const TermBank& bank, std::deque<std::uint64_t>& unprocessed,
                                      const std::vector<Clause>& clauses) override;
  std::optional<std::uint64_t> select_from_queue(const TermBank& bank, ClauseQueue& unprocessed,
                                                 const std::vector<Clause>& clauses) override;
  std::string name() const override { return "AgeWeight"; }
  // The generator keeps its state: a selector is made fresh for every run.
  void reset() override { weights_.clear(); }
  std::optional<SelectorStats> stats() const override { return std::nullopt; }

  double ratio() const { return ratio_; }
  std::uint64_t rng_state() const { return rng_.state(); }

 private:
  // The weight of a clause, computed once per clause: the weight pick over a
  // deque scans the whole deque at every selection. An entry is trusted only
  // while the clause still holds the same literal storage, which a run's
  // clauses keep for good.
  struct CachedWeight {
    const Literal* literals = nullptr;
    std::uint32_t size = 0;
    std::uint32_t weight = 0;
  };
  std::uint64_t weight_of(const TermBank& bank, std::uint64_t id, const Clause& clause);

  double ratio_;
  SelectionRng rng_;
  std::vector<CachedWeight> weights_;  // by clause id
};

}  // namespace kestrimund
