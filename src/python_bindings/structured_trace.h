#pragma once

#include <string>

#include "python_bindings/proof_store.h"

namespace kestrimund::python {

// The structured trace: the whole store as JSON records that a training
// pipeline turns into graphs or strings later, without the prover. Written
// straight from the term bank; a term or atom that occurs again is copied
// from its first text in the output.
std::string structured_trace_json(const ProofStore& store, double time_seconds);

}  // namespace kestrimund::python
