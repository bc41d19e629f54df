#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fol/clause.h"
#include "selection/clause_queue.h"

namespace kestrimund {

// What a clause selector may report about itself after a run; the meaning
// of each figure is the selector's own.
struct SelectorStats {
  std::uint64_t cache_hits = 0;
  std::uint64_t cache_misses = 0;
  std::chrono::nanoseconds embed_time{0};
  std::chrono::nanoseconds score_time{0};

  friend bool operator==(const SelectorStats&, const SelectorStats&) = default;
};

// Chooses the given clause of each iteration of the saturation loop. A run
// owns one selector, resets it once when the run's state is built, asks it
// once per iteration and reads its name and statistics at the end.
class ClauseSelector {
 public:
  virtual ~ClauseSelector() = default;

  // Removes one id from `unprocessed` (the others keep their order) and
  // answers it. Answers nothing only when the queue is empty or when the
  // run's time ran out before a choice was made (see watch_deadline); the
  // queue is then as it was. `clauses` is the run's clause list, by id.
  virtual std::optional<std::uint64_t> select(const TermBank& bank, std::deque<std::uint64_t>& unprocessed,
                                              const std::vector<Clause>& clauses) = 0;
  // The same over a run's queue, making the same choice. By default the
  // waiting ids are handed to `select` as a deque; a selector that can use
  // the queue's own orders overrides this.
  virtual std::optional<std::uint64_t> select_from_queue(const TermBank& bank, ClauseQueue& unprocessed,
                                                         const std::vector<Clause>& clauses);
  virtual std::string name() const = 0;
  // Returns the selector to its state at the start of a run.
  virtual void reset() = 0;
  virtual std::optional<SelectorStats> stats() const = 0;
  // Hands the selector a test that answers true once the run's time is up.
  // A selector whose choice can take long asks it while it works and gives
  // the selection up when it does; the default never asks.
  virtual void watch_deadline(std::function<bool()> time_is_up) { (void)time_is_up; }
};

}  // namespace kestrimund
