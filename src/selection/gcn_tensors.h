#pragma once

// Tensor-level view of the graph model scorer, for tests and benchmarks.
// Includes libtorch: do not include it from the rest of the system.

#include <cstdint>
#include <span>

#include <torch/script.h>

#include "fol/clause.h"
#include "selection/gcn.h"
#include "selection/torch_support.h"

namespace kestrimund {

// The four inputs of the network, in the order the module takes them.
struct GcnInputs {
  torch::Tensor x;                // Float [N, 3]
  torch::Tensor adj;              // sparse COO Float [N, N], coalesced
  torch::Tensor pool;             // sparse COO Float [B, N], coalesced
  torch::Tensor clause_features;  // Float [B, 3]
};

GcnInputs build_gcn_inputs(const TermBank& bank, std::span<const Clause* const> clauses, std::uint64_t max_age,
                           const torch::Device& device);

// Runs the module with gradient recording off (restored afterwards); the
// inputs are consumed. Throws InternalError "GCN forward failed: ...".
torch::Tensor gcn_forward(torch::jit::Module& module, GcnInputs&& inputs);

}  // namespace kestrimund
