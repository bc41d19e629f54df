/*
 * Builds ClauseGraphs for stored clauses and copies their edges, node features and node types into
 * newly allocated NumPy arrays. Graph building goes through checked_clause, so an invalid id fails
 * before any graph work. Each array function fills the raw buffer returned by new_numpy_array and
 * hands back its array reference.
 */
#include "python_bindings/graph_export.h"

#include <array>
#include <cstring>

#include "python_bindings/clause_queries.h"
#include "python_bindings/numpy_arrays.h"

namespace kestrimund::python {

std::uint64_t store_max_age(const ProofStore& store) {
  // Returns 1 rather than 0 for an empty store, so the normaliser is never zero.
  return store.clauses.empty() ? 1 : std::uint64_t{store.clauses.size()};
}

ClauseGraph build_graph_for_id(const ProofStore& store, std::uint64_t id, std::uint64_t max_age) {
  return build_clause_graph(*store.bank, checked_clause(store, id), max_age);
}

std::vector<ClauseGraph> build_graphs_for_ids(const ProofStore& store, std::span<const std::uint64_t> ids,
                                              std::uint64_t max_age) {
  std::vector<ClauseGraph> graphs;
  graphs.reserve(ids.size());
  // A throw for any id discards the graphs built so far.
  for (const std::uint64_t id : ids) graphs.push_back(build_graph_for_id(store, id, max_age));
  return graphs;
}

PyRef edge_index_array(const ClauseGraph& graph) {
  const std::size_t count = graph.edges.size();
  const std::array<std::int64_t, 2> shape = {2, static_cast<std::int64_t>(count)};
  NewNumpyArray made = new_numpy_array(NumpyElement::Int64, shape);
  auto* parents = static_cast<std::int64_t*>(made.data);
  // The array is C-ordered with shape (2, count), so row 1 starts count elements after row 0: with
  // 3 edges, parents fill slots 0 to 2 and children slots 3 to 5.
  std::int64_t* children = parents + count;
  for (std::size_t k = 0; k < count; ++k) {
    parents[k] = static_cast<std::int64_t>(graph.edges[k].first);
    children[k] = static_cast<std::int64_t>(graph.edges[k].second);
  }
  return std::move(made.array);
}

PyRef node_feature_array(const ClauseGraph& graph) {
  // Each feature row must be exactly one array row of floats, so one memcpy per node fills one
  // row.
  static_assert(sizeof(ClauseGraphFeatures) == kClauseGraphFeatureCount * sizeof(float));
  const std::array<std::int64_t, 2> shape = {static_cast<std::int64_t>(graph.node_features.size()),
                                             static_cast<std::int64_t>(kClauseGraphFeatureCount)};
  NewNumpyArray made = new_numpy_array(NumpyElement::Float32, shape);
  auto* out = static_cast<float*>(made.data);
  for (const ClauseGraphFeatures& row : graph.node_features) {
    std::memcpy(out, row.data(), sizeof(ClauseGraphFeatures));
    out += kClauseGraphFeatureCount;
  }
  return std::move(made.array);
}

PyRef node_type_array(const ClauseGraph& graph) {
  const std::array<std::int64_t, 1> shape = {static_cast<std::int64_t>(graph.node_types.size())};
  NewNumpyArray made = new_numpy_array(NumpyElement::UInt8, shape);
  auto* out = static_cast<std::uint8_t*>(made.data);
  // Each NodeType is narrowed to its uint8 code.
  for (const NodeType type : graph.node_types) *out++ = static_cast<std::uint8_t>(type);
  return std::move(made.array);
}

}  // namespace kestrimund::python
