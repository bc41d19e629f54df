#pragma once

// Tensor-level view of the graph model scorer, for tests and benchmarks.
// Includes libtorch: do not include it from the rest of the system.

#include <cstdint>
#include <functional>
#include <span>

#include <torch/script.h>

#include "fol/clause.h"
#include "selection/gcn.h"

namespace kestrimund {

struct GcnModel::Impl {
  torch::Device device;
  torch::jit::Module module;
};

// The four inputs of the network, in the order the module takes them.
struct GcnInputs {
  torch::Tensor x;                // Float [N, 3]
  torch::Tensor adj;              // sparse COO Float [N, N], coalesced
  torch::Tensor pool;             // sparse COO Float [B, N], coalesced
  torch::Tensor clause_features;  // Float [B, 3]
};

// CUDA device 0 when `use_cuda` and `cuda_available()` say so; the CPU
// otherwise, without calling `cuda_available` when `use_cuda` is false.
torch::Device select_gcn_device(bool use_cuda, const std::function<bool()>& cuda_available);

GcnInputs build_gcn_inputs(const TermBank& bank, std::span<const Clause* const> clauses, std::uint64_t max_age,
                           const torch::Device& device);

// Runs the module with gradient recording off (restored afterwards); the
// inputs are consumed. Throws InternalError "GCN forward failed: ...".
torch::Tensor gcn_forward(torch::jit::Module& module, GcnInputs&& inputs);

}  // namespace kestrimund
