#pragma once

#include "selection/clause_selector.h"
#include "selection/selection_rng.h"

namespace kestrimund {

// Takes the oldest waiting clause with probability `ratio`, otherwise the
// lightest one (the nearest the front among equals).
class AgeWeightSelector final : public ClauseSelector {
 public:
  explicit AgeWeightSelector(double ratio) : ratio_(ratio) {}

  std::optional<std::uint64_t> select(const TermBank& bank, std::deque<std::uint64_t>& unprocessed,
                                      const std::vector<Clause>& clauses) override;
  std::string name() const override { return "AgeWeight"; }
  // The generator keeps its state: a selector is made fresh for every run.
  void reset() override {}
  std::optional<SelectorStats> stats() const override { return std::nullopt; }

  double ratio() const { return ratio_; }
  std::uint64_t rng_state() const { return rng_.state(); }

 private:
  double ratio_;
  SelectionRng rng_;
};

}  // namespace kestrimund
