/*
 * Flattens a list of clauses into one batch graph and derives the sparse matrices a graph network
 * consumes. build_graph_batch numbers nodes consecutively across clauses, so each clause owns a
 * contiguous node range recorded in clause_ranges; rows hold a type code, an argument count and a
 * position. normalized_adjacency gives the symmetric adjacency with self loops, each entry scaled
 * by one over the square root of both degrees. mean_pooling averages the nodes of each clause.
 * Sparse results use coordinate layout: the first half of `indices` holds rows, the second half
 * columns.
 */
#include "ml/graph_batch.h"

#include <algorithm>
#include <cmath>

#include "fol/internal_error.h"
#include "ml/graph.h"

namespace kestrimund {
namespace {

constexpr float code(NodeType type) { return static_cast<float>(static_cast<std::uint8_t>(type)); }

}  // namespace

// Returns the next free index; the caller passes its running counter in, so numbering continues
// across terms and clauses.
std::uint64_t add_batch_term(const TermBank& bank, TermId term, std::uint64_t parent, std::uint64_t position,
                             std::uint64_t index, GraphBatch& batch) {
  // Explicit stack: deep terms must not exhaust the call stack. Arguments are
  // pushed right to left so that nodes are numbered in pre-order.
  struct Pending {
    TermId term;
    std::uint64_t parent;
    std::uint64_t position;
  };
  std::vector<Pending> stack{{term, parent, position}};
  while (!stack.empty()) {
    const Pending item = stack.back();
    stack.pop_back();
    const TermNode& node = bank.node(item.term);
    const float position_value = static_cast<float>(item.position);
    batch.edges.emplace_back(item.parent, index);
    switch (node.kind) {
      case TermKind::Variable:
        batch.node_features.push_back({code(NodeType::Variable), 0.0f, position_value});
        break;
      case TermKind::Constant:
        batch.node_features.push_back({code(NodeType::Constant), 0.0f, position_value});
        break;
      case TermKind::Function:
        batch.node_features.push_back({code(NodeType::Function), static_cast<float>(node.arity), position_value});
        // Right to left, so arguments are numbered in pre-order; each child records the current
        // node as parent.
        for (std::uint32_t j = node.arity; j-- > 0;) stack.push_back({node.args[j], index, j});
        break;
      case TermKind::Atom:
        throw InternalError("graph batch: an atom inside a term");
    }
    ++index;
  }
  return index;
}

GraphBatch build_graph_batch(const TermBank& bank, std::span<const Clause* const> clauses) {
  GraphBatch batch;
  batch.clause_ranges.reserve(clauses.size());
  std::uint64_t next = 0;
  for (const Clause* clause : clauses) {
    const std::uint64_t start = next;
    batch.node_features.push_back({code(NodeType::ClauseRoot), 0.0f, 0.0f});
    next = start + 1;
    for (const Literal& literal : clause->literals) {
      const std::uint64_t lit = next;
      batch.node_features.push_back({code(NodeType::Literal), 0.0f, 0.0f});
      batch.edges.emplace_back(start, lit);
      // The predicate node is always the one right after its literal node.
      const std::uint64_t pred = lit + 1;
      const TermNode& atom = bank.node(literal.atom);
      batch.node_features.push_back({code(NodeType::Predicate), static_cast<float>(atom.arity), 0.0f});
      batch.edges.emplace_back(lit, pred);
      next = lit + 2;
      for (std::uint32_t i = 0; i < atom.arity; ++i) next = add_batch_term(bank, atom.args[i], pred, i, next, batch);
    }
    // Half-open range [start, next) of this clause's nodes.
    batch.clause_ranges.emplace_back(start, next);
  }
  batch.num_nodes = next;
  return batch;
}

SparseEntries normalized_adjacency(const GraphBatch& batch) {
  const std::uint64_t n = batch.num_nodes;
  for (const auto& [a, b] : batch.edges) {
    // Checked first, so the counting below never indexes past row_start.
    if (a >= n || b >= n) throw InternalError("graph batch: edge outside the node range");
  }
  // Bucket the pairs by row (counting sort), then sort and deduplicate each
  // row's few columns: linear in the batch, and already in coalesced order.
  std::vector<std::uint64_t> row_start(n + 1, 0);
  for (const auto& [a, b] : batch.edges) {
    // Each edge is counted in both of its rows, which makes the matrix symmetric; slot a + 1 holds
    // row a's count for the prefix sum.
    ++row_start[a + 1];
    ++row_start[b + 1];
  }
  // After the prefix sum row_start[r] is where row r begins. Two nodes joined by edge (0, 1):
  // counts [0, 1, 1] become [0, 2, 4], rows [0, 2) and [2, 4), each holding a self loop and one
  // neighbour.
  for (std::uint64_t r = 0; r < n; ++r) row_start[r + 1] += row_start[r] + 1;  // +1: the self loop
  std::vector<std::int64_t> columns(row_start[n]);
  std::vector<std::uint64_t> fill(row_start.begin(), row_start.end() - 1);
  // Self loops are written first, so every row has at least one column and a degree of at least 1.
  for (std::uint64_t r = 0; r < n; ++r) columns[fill[r]++] = static_cast<std::int64_t>(r);
  for (const auto& [a, b] : batch.edges) {
    columns[fill[a]++] = static_cast<std::int64_t>(b);
    columns[fill[b]++] = static_cast<std::int64_t>(a);
  }

  std::vector<std::uint64_t> row_end(n);
  std::vector<float> degree(n);
  std::size_t nnz = 0;
  for (std::uint64_t r = 0; r < n; ++r) {
    const auto first = columns.begin() + static_cast<std::ptrdiff_t>(row_start[r]);
    auto last = columns.begin() + static_cast<std::ptrdiff_t>(row_start[r + 1]);
    std::sort(first, last);
    // Duplicate edges collapse here, so a repeated edge counts once in the degree and the value.
    last = std::unique(first, last);
    row_end[r] = static_cast<std::uint64_t>(last - columns.begin());
    degree[r] = static_cast<float>(row_end[r] - row_start[r]);
    nnz += row_end[r] - row_start[r];
  }

  SparseEntries adjacency;
  adjacency.indices.resize(2 * nnz);
  adjacency.values.resize(nnz);
  std::size_t k = 0;
  for (std::uint64_t r = 0; r < n; ++r) {
    for (std::uint64_t p = row_start[r]; p < row_end[r]; ++p, ++k) {
      const std::int64_t c = columns[p];
      adjacency.indices[k] = static_cast<std::int64_t>(r);
      adjacency.indices[nnz + k] = c;
      const float product = degree[r] * degree[static_cast<std::uint64_t>(c)];
      // For the two joined nodes above, both degrees are 2, so all four entries are 1/sqrt(4) =
      // 0.5.
      adjacency.values[k] = 1.0f / std::sqrt(product);
    }
  }
  return adjacency;
}

SparseEntries mean_pooling(const GraphBatch& batch) {
  SparseEntries pool;
  const std::size_t nnz = static_cast<std::size_t>(batch.num_nodes);
  pool.indices.resize(2 * nnz);
  pool.values.resize(nnz);
  std::size_t k = 0;
  for (std::size_t clause = 0; clause < batch.clause_ranges.size(); ++clause) {
    const auto [start, end] = batch.clause_ranges[clause];
    // Ranges must start at 0 and follow each other without gap or overlap, which `k != start`
    // checks.
    if (start > end || end > nnz || k != start) throw InternalError("graph batch: clause ranges do not tile the nodes");
    // A clause of 4 nodes gives each of them the weight 0.25.
    const float weight = 1.0f / static_cast<float>(end - start);
    for (std::uint64_t i = start; i < end; ++i, ++k) {
      pool.indices[k] = static_cast<std::int64_t>(clause);
      pool.indices[nnz + k] = static_cast<std::int64_t>(i);
      pool.values[k] = weight;
    }
  }
  // The ranges must also reach the last node.
  if (k != nnz) throw InternalError("graph batch: clause ranges do not tile the nodes");
  return pool;
}

std::vector<float> batch_clause_features(std::span<const Clause* const> clauses, std::uint64_t max_age) {
  std::vector<float> features;
  // Three values per clause, clause after clause: age, role code, literal count.
  features.reserve(3 * clauses.size());
  for (const Clause* clause : clauses) {
    // max_age is never 0 for the model; guard anyway so that 0/0 cannot occur.
    const float age =
        max_age == 0 ? 0.0f : std::min(static_cast<float>(clause->age) / static_cast<float>(max_age), 1.0f);
    features.push_back(age);
    features.push_back(static_cast<float>(static_cast<std::uint8_t>(clause->role)));
    features.push_back(static_cast<float>(clause->literals.size()));
  }
  return features;
}

}  // namespace kestrimund
