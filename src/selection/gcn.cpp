/*
 * Turns a batch of clauses into the tensors a TorchScript graph network takes and runs the network
 * without gradients. build_gcn_inputs builds a graph batch, then node features, a normalized
 * adjacency and a mean-pooling matrix (both sparse), plus per-clause features. gcn_arguments
 * passes them in the order x, adj, pool, clause_features. GcnModel plugs this into the shared
 * TorchScript scorer, and load_gcn_selector wraps a loaded model in the caching selector.
 */
#include "selection/gcn.h"

#include <cstring>
#include <string>
#include <utility>

#include <torch/script.h>

#include "fol/internal_error.h"
#include "ml/graph_batch.h"
#include "selection/gcn_tensors.h"
#include "selection/torch_support.h"

namespace kestrimund {
namespace {

// A dense Float tensor of the given shape holding a copy of `values`.
torch::Tensor float_tensor(const float* values, std::int64_t count, torch::IntArrayRef shape,
                           const torch::Device& device) {
  // The values are copied into a CPU tensor first, then reshaped and moved to the device. With
  // count 0 the memcpy is skipped, so `values` may then be null.
  torch::Tensor host = torch::empty({count}, torch::TensorOptions().dtype(torch::kFloat));
  if (count > 0) std::memcpy(host.data_ptr<float>(), values, static_cast<std::size_t>(count) * sizeof(float));
  return host.view(shape).to(device);
}

// The entries are already sorted by (row, column) without repeats, which is
// exactly what coalescing would produce; marking the tensor coalesced skips
// a redundant sort whose cost grows with every batch.
torch::Tensor coalesced_sparse(const SparseEntries& entries, std::int64_t rows, std::int64_t columns,
                               const torch::Device& device) {
  const auto nnz = static_cast<std::int64_t>(entries.nnz());
  torch::Tensor indices = torch::empty({2, nnz}, torch::TensorOptions().dtype(torch::kLong));
  if (nnz > 0) {
    // The index tensor is 2 × nnz and is filled row-major; in this COO layout the first row holds
    // row indices and the second holds column indices.
    std::memcpy(indices.data_ptr<std::int64_t>(), entries.indices.data(), entries.indices.size() * sizeof(std::int64_t));
  }
  torch::Tensor values = float_tensor(entries.values.data(), nnz, {nnz}, torch::kCPU);
  // The unchecked constructor skips validating the indices against the shape.
  torch::Tensor sparse =
      at::_sparse_coo_tensor_unsafe(indices.to(device), values.to(device), {rows, columns},
                                    torch::TensorOptions().dtype(torch::kFloat).device(device).layout(torch::kSparse));
  sparse._coalesced_(true);
  return sparse;
}

// The error texts the shared scorer reports for its failure cases during GCN runs.
constexpr TorchScorerMessages kGcnMessages{"GCN forward failed", "GCN tensor operation failed: ",
                                         "GCN tensor operation failed: ", "GCN score: an empty output vector"};

std::vector<torch::jit::IValue> gcn_arguments(GcnInputs&& inputs) {
  return forward_arguments(std::move(inputs.x), std::move(inputs.adj), std::move(inputs.pool),
                           std::move(inputs.clause_features));
}

}  // namespace

GcnInputs build_gcn_inputs(const TermBank& bank, std::span<const Clause* const> clauses, std::uint64_t max_age,
                           const torch::Device& device) {
  GcnInputs inputs;
  const auto b = static_cast<std::int64_t>(clauses.size());
  {
    // The graph batch lives only inside this block, so it is released before the clause features
    // are built.
    const GraphBatch batch = build_graph_batch(bank, clauses);
    const auto n = static_cast<std::int64_t>(batch.num_nodes);
    // There are three features per node: with 2 clauses spanning 5 nodes, x is 5×3, adj 5×5, pool
    // 2×5 and the clause features 2×3.
    inputs.x = float_tensor(batch.node_features.empty() ? nullptr : batch.node_features.front().data(), 3 * n,
                            {n, 3}, device);
    inputs.adj = coalesced_sparse(normalized_adjacency(batch), n, n, device);
    inputs.pool = coalesced_sparse(mean_pooling(batch), b, n, device);
  }
  const std::vector<float> features = batch_clause_features(clauses, max_age);
  inputs.clause_features = float_tensor(features.data(), 3 * b, {b, 3}, device);
  return inputs;
}

torch::Tensor gcn_forward(torch::jit::Module& module, GcnInputs&& inputs) {
  return forward_without_grad(module, gcn_arguments(std::move(inputs)), kGcnMessages.forward_failed);
}

GcnModel::GcnModel(std::unique_ptr<TorchModule> module) : TorchScriptScorer(std::move(module), kGcnMessages) {}

Result<std::unique_ptr<GcnModel>> GcnModel::load(const std::string& path, bool use_cuda) {
  Result<std::unique_ptr<TorchModule>> module = load_torch_module(path, use_cuda);
  // A load failure is passed on with its message prefixed, and no model is constructed.
  if (!module) return Result<std::unique_ptr<GcnModel>>::failure("Failed to load TorchScript GCN model: " + module.error());
  return Result<std::unique_ptr<GcnModel>>::success(std::make_unique<GcnModel>(std::move(module).value()));
}

void GcnModel::build_arguments(const TermBank& bank, std::span<const Clause* const> clauses, const TorchModule& module,
                               TorchArguments& arguments) const {
  // The inputs are built on the device the loaded module sits on, using this model's max_age().
  arguments.values = gcn_arguments(build_gcn_inputs(bank, clauses, max_age(), module.device));
}

Result<std::unique_ptr<CachingSelector>> load_gcn_selector(const std::string& model_path, bool use_cuda) {
  // A failed load reaches caching_selector_over as a failed Result.
  return caching_selector_over(GcnModel::load(model_path, use_cuda));
}

}  // namespace kestrimund
