#pragma once

// The graph model scorer behind the encoders "gcn", "gat" and "graphsage".
// This header is libtorch-free on purpose: only src/selection/gcn.cpp sees
// libtorch, so the rest of the system compiles without it. The tensor-level
// API for tests and benchmarks is in selection/gcn_tensors.h.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fol/clause.h"
#include "fol/result.h"
#include "selection/cached.h"

namespace kestrimund {

// The age normaliser of the graph model's clause features.
inline constexpr std::uint64_t kGcnMaxAge = 10000;

// A TorchScript graph network over batches of clauses. Each embed call turns
// the clauses into one batch graph and four input tensors (x, adj, pool,
// clause_features), runs the module once and answers one single-value output
// vector per value of the module's output.
class GcnModel final : public ClauseEmbedder {
 public:
  struct Impl;  // the libtorch module and device

  explicit GcnModel(std::unique_ptr<Impl> impl);
  ~GcnModel() override;
  GcnModel(GcnModel&&) noexcept;
  GcnModel& operator=(GcnModel&&) noexcept;

  // Loads the module from `path` onto CUDA device 0 when `use_cuda` is set
  // and CUDA is available, else onto the CPU. With `use_cuda` false CUDA is
  // not even asked about. Error: "Failed to load TorchScript GCN model: {}".
  static Result<std::unique_ptr<GcnModel>> load(const std::string& path, bool use_cuda);

  // Throws InternalError when a tensor operation or the forward call fails
  // ("GCN forward failed: ..." for the latter).
  std::vector<std::vector<float>> embed(const TermBank& bank, std::span<const Clause* const> clauses) override;
  // The first value of each output vector.
  std::vector<float> score(std::span<const std::vector<float>* const> outputs) override;

  std::uint64_t max_age() const { return kGcnMaxAge; }
  bool on_cuda() const;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// The selector of a run with a graph encoder: a CachingSelector over the
// GcnModel loaded from `model_path`. Errors as GcnModel::load.
Result<std::unique_ptr<CachingSelector>> load_gcn_selector(const std::string& model_path, bool use_cuda);

}  // namespace kestrimund
