#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "fol/clause.h"
#include "fol/term.h"

namespace kestrimund {

// Several clauses as one forest, the input of the graph model scorer. Nodes
// come in the order of a clause graph (ml/graph.h) with the same type codes,
// numbered across the whole batch; each row is [type code, number of
// arguments, position among the parent's arguments].
struct GraphBatch {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> edges;  // (parent, child)
  std::vector<std::array<float, 3>> node_features;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> clause_ranges;  // [first node, one past last)
  std::uint64_t num_nodes = 0;
};

GraphBatch build_graph_batch(const TermBank& bank, std::span<const Clause* const> clauses);

// Appends the nodes and edges of `term`, the argument at `position` of node
// `parent`, numbering from `index`; answers the next free index.
std::uint64_t add_batch_term(const TermBank& bank, TermId term, std::uint64_t parent, std::uint64_t position,
                             std::uint64_t index, GraphBatch& batch);

// A sparse matrix in coalesced COO form: entries sorted by (row, column)
// without repeats. `indices` holds the rows of all entries followed by their
// columns, which is the layout of a [2, nnz] index tensor.
struct SparseEntries {
  std::vector<std::int64_t> indices;
  std::vector<float> values;

  std::size_t nnz() const { return values.size(); }
  std::int64_t row(std::size_t k) const { return indices[k]; }
  std::int64_t column(std::size_t k) const { return indices[nnz() + k]; }
};

// The symmetric adjacency of the batch's edges with a self loop on every
// node, each entry (r, c) weighted 1 / sqrt(deg r * deg c) in single
// precision, where deg counts the distinct neighbours plus the node itself.
SparseEntries normalized_adjacency(const GraphBatch& batch);

// One row per clause averaging that clause's nodes: entry (k, i) is
// 1 / (node count of clause k) for every node i of clause k.
SparseEntries mean_pooling(const GraphBatch& batch);

// Per clause [min(age / max_age, 1), role code, number of literals],
// row after row, in single precision.
std::vector<float> batch_clause_features(std::span<const Clause* const> clauses, std::uint64_t max_age);

}  // namespace kestrimund
