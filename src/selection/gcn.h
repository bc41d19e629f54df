#pragma once

// The graph model scorer behind the encoders "gcn", "gat" and "graphsage".
// This header is libtorch-free on purpose: only src/selection/gcn.cpp sees
// libtorch, so the rest of the system compiles without it. The tensor-level
// API for tests and benchmarks is in selection/gcn_tensors.h.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "fol/clause.h"
#include "fol/result.h"
#include "selection/cached.h"
#include "selection/torch_scorer.h"

namespace kestrimund {

// The age normaliser of the graph model's clause features.
inline constexpr std::uint64_t kGcnMaxAge = 10000;

// A TorchScript graph network over batches of clauses: each batch becomes
// one batch graph and four input tensors (x, adj, pool, clause_features).
// Failures begin "GCN forward failed" (the forward call) or "GCN tensor
// operation failed: ".
class GcnModel final : public TorchScriptScorer {
 public:
  explicit GcnModel(std::unique_ptr<TorchModule> module);

  // Loads the module from `path` onto CUDA device 0 when `use_cuda` is set
  // and CUDA is available, else onto the CPU. With `use_cuda` false CUDA is
  // not even asked about. Error: "Failed to load TorchScript GCN model: {}".
  static Result<std::unique_ptr<GcnModel>> load(const std::string& path, bool use_cuda);

  std::uint64_t max_age() const { return kGcnMaxAge; }

  void build_arguments(const TermBank& bank, std::span<const Clause* const> clauses, const TorchModule& module,
                       TorchArguments& arguments) const override;
};

// The selector of a run with a graph encoder: a CachingSelector over the
// GcnModel loaded from `model_path`. Errors as GcnModel::load.
Result<std::unique_ptr<CachingSelector>> load_gcn_selector(const std::string& model_path, bool use_cuda);

}  // namespace kestrimund
