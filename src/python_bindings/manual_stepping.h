#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "python_bindings/proof_store.h"

namespace kestrimund::python {

// Takes the next given clause from the queue: the front, or with "smallest"
// or "size" the first clause of fewest literals.
std::optional<std::uint64_t> select_given_clause(ProofStore& store, std::optional<std::string_view> strategy);

// Every conclusion of the generating rules between the given clause and the
// processed clauses (and the given clause alone), unfiltered.
std::vector<InferenceResultValue> generate_inferences(ProofStore& store, std::uint64_t given_id);

// Stores the conclusion unless it is a tautology or has the literal list of
// a stored clause; records its proof step and queues it.
std::optional<std::uint64_t> add_inference(ProofStore& store, const InferenceResultValue& inference);

void process_clause(ProofStore& store, std::uint64_t clause_id);

// ValueError for a name that chooses no selector; the old one then stays.
void set_literal_selection(ProofStore& store, std::string_view strategy);

}  // namespace kestrimund::python
