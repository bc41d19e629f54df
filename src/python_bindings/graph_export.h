#pragma once

#include "python_bindings/py_handle.h"

#include <cstdint>
#include <span>
#include <vector>

#include "ml/graph.h"
#include "python_bindings/proof_store.h"

namespace kestrimund::python {

// The age normaliser of clause_to_graph and clauses_to_graphs: the number of
// stored clauses, or 1 for an empty store.
std::uint64_t store_max_age(const ProofStore& store);

// The graph of the stored clause `id`; ValueError "Invalid clause ID: {}"
// past the end of the store.
ClauseGraph build_graph_for_id(const ProofStore& store, std::uint64_t id, std::uint64_t max_age);

// The graphs of `ids` in order, all with the same `max_age`; the first
// invalid id ends the call with its error.
std::vector<ClauseGraph> build_graphs_for_ids(const ProofStore& store, std::span<const std::uint64_t> ids,
                                              std::uint64_t max_age);

// The arrays of ClauseGraphData: each call makes a new C-ordered NumPy array
// that owns a copy of the graph's data.
// int64 (2, edges): parents in row 0, children in row 1, in edge order.
PyRef edge_index_array(const ClauseGraph& graph);
// float32 (nodes, 8): the feature rows in node order.
PyRef node_feature_array(const ClauseGraph& graph);
// uint8 (nodes,): the node type codes.
PyRef node_type_array(const ClauseGraph& graph);

}  // namespace kestrimund::python
