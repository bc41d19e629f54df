#include "python_bindings/proof_store.h"

namespace kestrimund::python {

std::vector<std::uint64_t> append_input_clauses(ProofStore& store, std::vector<Clause> clauses) {
  std::vector<std::uint64_t> ids;
  ids.reserve(clauses.size());
  store.clauses.reserve(store.clauses.size() + clauses.size());
  for (Clause& clause : clauses) {
    const std::uint64_t id = store.clauses.size();
    clause.id = id;
    store.clauses.push_back(std::move(clause));
    store.unprocessed.push_back(id);
    ids.push_back(id);
  }
  return ids;
}

}  // namespace kestrimund::python
