/*
 * Appends freshly loaded clauses to a store, giving each the next free id and queueing it as
 * unprocessed, so either all of them land or the store is left as it was.
 */
#include "python_bindings/proof_store.h"

namespace kestrimund::python {

void append_input_clauses(ProofStore& store, std::vector<Clause> clauses) {
  const std::size_t first = store.clauses.size();
  store.clauses.reserve(first + clauses.size());
  const std::size_t queued = store.unprocessed.size();
  try {
    for (std::size_t i = 0; i < clauses.size(); ++i) store.unprocessed.push_back(first + i);
  } catch (...) {
    // Queue growth failed partway: drop the ids already queued before rethrowing.
    store.unprocessed.resize(queued);
    throw;
  }
  // Nothing below allocates: the room is reserved.
  for (std::size_t i = 0; i < clauses.size(); ++i) {
    // Each clause's id equals its position in store.clauses.
    clauses[i].id = first + i;
    store.clauses.push_back(std::move(clauses[i]));
  }
}

}  // namespace kestrimund::python
