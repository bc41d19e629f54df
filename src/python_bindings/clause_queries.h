#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "python_bindings/proof_store.h"

namespace kestrimund::python {

// The stored clause with this id, or ValueError "Invalid clause ID: {}".
const Clause& checked_clause(const ProofStore& store, std::uint64_t id);

bool contains_empty_clause(const ProofStore& store);
ClauseInfoValue clause_info(const ProofStore& store, std::uint64_t id);
// "total", "processed", "unprocessed", "empty_clauses", "unit_clauses".
std::vector<std::pair<std::string, std::uint64_t>> store_statistics(const ProofStore& store);

}  // namespace kestrimund::python
