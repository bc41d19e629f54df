/*
 * Gives every selector a queue-based selection by running its deque-based select on a copy of the
 * waiting ids and then removing the chosen id from the queue itself.
 */
#include "selection/clause_selector.h"

#include <string>

#include "fol/internal_error.h"

namespace kestrimund {

std::optional<std::uint64_t> ClauseSelector::select_from_queue(const TermBank& bank, ClauseQueue& unprocessed,
                                                               const std::vector<Clause>& clauses) {
  std::deque<std::uint64_t> waiting = unprocessed.ids();
  const std::optional<std::uint64_t> chosen = select(bank, waiting, clauses);
  if (chosen && !unprocessed.remove(*chosen)) {
    throw InternalError("selector " + name() + " chose clause " + std::to_string(*chosen) + ", which was not waiting");
  }
  return chosen;
}

}  // namespace kestrimund
