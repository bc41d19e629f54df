#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "python_bindings/proof_store.h"

namespace kestrimund::python {

// (clause id, in proof) for every stored clause in id order, walking back
// from the first empty clause; empty when no clause is empty.
std::vector<std::pair<std::uint64_t, bool>> compute_proof_labels(const ProofStore& store);

// The first step recorded for `id`, if any.
const ProofStepValue* find_step(const ProofStore& store, std::uint64_t id);

std::vector<ProofStepValue> proof_trace(const ProofStore& store);
std::vector<std::uint64_t> proof_clause_ids(const ProofStore& store);
std::vector<TrainingExampleValue> training_examples(const ProofStore& store);
std::vector<std::pair<std::string, std::uint64_t>> proof_statistics(const ProofStore& store);
// (parent ids, rule name) of the clause's step, or ([], "input").
std::pair<std::vector<std::uint64_t>, std::string> clause_parents(const ProofStore& store, std::uint64_t id);

}  // namespace kestrimund::python
