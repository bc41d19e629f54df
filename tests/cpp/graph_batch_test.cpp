/*
 * Checks how build_graph_batch lays clauses out as one graph, and how normalized_adjacency,
 * mean_pooling and batch_clause_features derive their results from that batch. Each node carries
 * three features, edges run from parent to child, and each clause owns a half-open range of nodes.
 * The fixture stores every clause in a deque, so the pointers passed to build_graph_batch stay
 * valid as later clauses are added. Sparse results are flattened by entries in storage order, so
 * each comparison checks the values and also their (row, column) order.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <deque>
#include <vector>

#include "ml/graph_batch.h"
#include "term_builder.h"

namespace kestrimund {
namespace {

using Edge = std::pair<std::uint64_t, std::uint64_t>;
using Row = std::array<float, 3>;

// One stored element of a sparse matrix. The defaulted equality lets EXPECT_EQ compare whole
// vectors of them, with exact float equality.
struct Entry {
  std::int64_t row;
  std::int64_t column;
  float value;
  friend bool operator==(const Entry&, const Entry&) = default;
};

// Copies entries in index order, 0 to nnz-1, so the result also pins the order in which the matrix
// stores them.
std::vector<Entry> entries(const SparseEntries& m) {
  std::vector<Entry> out;
  for (std::size_t k = 0; k < m.nnz(); ++k) out.push_back({m.row(k), m.column(k), m.values[k]});
  return out;
}

class GraphBatchTest : public ::testing::Test {
 protected:
  // Sets age and role on the parsed clause before storing it. deque::push_back leaves earlier
  // elements where they are, so every pointer returned earlier stays valid.
  const Clause* add(const char* text, std::uint64_t age = 0, ClauseRole role = ClauseRole::Axiom) {
    Clause c = testing::clause(bank_, text);
    c.age = age;
    c.role = role;
    storage_.push_back(c);
    return &storage_.back();
  }
  TermBank bank_;
  std::deque<Clause> storage_;
};

TEST_F(GraphBatchTest, SinglePropositionalClause) {
  const Clause* clauses[] = {add("p")};
  GraphBatch batch = build_graph_batch(bank_, clauses);
  EXPECT_EQ(batch.num_nodes, 3u);
  EXPECT_EQ(batch.node_features, (std::vector<Row>{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}));
  EXPECT_EQ(batch.edges, (std::vector<Edge>{{0, 1}, {1, 2}}));
  EXPECT_EQ(batch.clause_ranges, (std::vector<Edge>{{0, 3}}));

  // Degrees count neighbours plus self: node 0 has 2, node 1 has 3 and node 2 has 2. Entry (i,j)
  // is 1/sqrt(d_i*d_j), which gives 0.5 at both ends, 1/3 in the middle and 1/sqrt(6) off the
  // diagonal.
  const float half = 0.5f, third = 1.0f / 3.0f, mixed = 1.0f / std::sqrt(6.0f);
  // Pins the float value of 1/sqrt(6), so the exact comparison below rests on a known number.
  EXPECT_EQ(mixed, 0.40824828f);
  EXPECT_EQ(entries(normalized_adjacency(batch)), (std::vector<Entry>{{0, 0, half},
                                                                      {0, 1, mixed},
                                                                      {1, 0, mixed},
                                                                      {1, 1, third},
                                                                      {1, 2, mixed},
                                                                      {2, 1, mixed},
                                                                      {2, 2, half}}));
  // One pooling row per clause, giving each of its three nodes the weight 1/3.
  EXPECT_EQ(entries(mean_pooling(batch)), (std::vector<Entry>{{0, 0, third}, {0, 1, third}, {0, 2, third}}));
  // Three floats per clause. The third matches the literal count in each test here: 1 for p, 0 for
  // the empty clause and 2 for ~q(a) | r.
  EXPECT_EQ(batch_clause_features(clauses, 10000), (std::vector<float>{0, 0, 1}));
}

TEST_F(GraphBatchTest, TermNodesFollowTheClauseGraphOrder) {
  const Clause* clauses[] = {add("p(X,f(a)) | ~q(b)")};
  GraphBatch batch = build_graph_batch(bank_, clauses);
  // Nodes are numbered depth first: the root, then the whole subtree of the first literal (nodes 1
  // to 5), then the second literal from node 6. The edges show that node 2 has the children 3 and
  // 4, and node 4 has the child 5.
  EXPECT_EQ(batch.node_features, (std::vector<Row>{{0, 0, 0},
                                                   {1, 0, 0},
                                                   {2, 2, 0},
                                                   {4, 0, 0},
                                                   {3, 1, 1},
                                                   {5, 0, 0},
                                                   {1, 0, 0},
                                                   {2, 1, 0},
                                                   {5, 0, 0}}));
  EXPECT_EQ(batch.edges, (std::vector<Edge>{{0, 1}, {1, 2}, {2, 3}, {2, 4}, {4, 5}, {0, 6}, {6, 7}, {7, 8}}));
}

// With no literals, the clause is a single node whose only neighbour is itself. Its degree is
// therefore 1, and both the adjacency entry and the pooling entry are 1.
TEST_F(GraphBatchTest, EmptyClauseIsOneSelfLoop) {
  const Clause* clauses[] = {add("", 20000, ClauseRole::Derived)};
  GraphBatch batch = build_graph_batch(bank_, clauses);
  EXPECT_EQ(batch.num_nodes, 1u);
  EXPECT_EQ(entries(normalized_adjacency(batch)), (std::vector<Entry>{{0, 0, 1.0f}}));
  EXPECT_EQ(entries(mean_pooling(batch)), (std::vector<Entry>{{0, 0, 1.0f}}));
  // Age 20000 over the scale 10000 would give 2, yet the first feature is expected to be 1, so the
  // age ratio is capped at 1.
  EXPECT_EQ(batch_clause_features(clauses, 10000), (std::vector<float>{1, 4, 0}));
}

TEST_F(GraphBatchTest, TwoClausesStayApart) {
  const Clause* clauses[] = {add("p", 5000, ClauseRole::NegatedConjecture), add("~q(a) | r", 9999)};
  GraphBatch batch = build_graph_batch(bank_, clauses);
  ASSERT_EQ(batch.num_nodes, 9u);
  // Ranges are half-open and consecutive: the six nodes of the second clause start where the three
  // of the first end. Its edges are shifted by 3.
  EXPECT_EQ(batch.clause_ranges, (std::vector<Edge>{{0, 3}, {3, 9}}));
  EXPECT_EQ(batch.edges, (std::vector<Edge>{{0, 1}, {1, 2}, {3, 4}, {4, 5}, {5, 6}, {3, 7}, {7, 8}}));

  // No adjacency entry may link the two clauses: each entry's row and column must fall on the same
  // side of 3.
  for (const Entry& e : entries(normalized_adjacency(batch))) {
    EXPECT_EQ(e.row < 3, e.column < 3) << e.row << "," << e.column;
  }
  const std::vector<Entry> pool = entries(mean_pooling(batch));
  ASSERT_EQ(pool.size(), 9u);
  // pool[2] is the last entry of clause 0, which has three nodes at 1/3 each. pool[3] is the first
  // entry of clause 1, which has six nodes at 1/6 each.
  EXPECT_EQ(pool[2], (Entry{0, 2, 1.0f / 3.0f}));
  EXPECT_EQ(pool[3], (Entry{1, 3, 1.0f / 6.0f}));
  // Three features per clause, in clause order. Age 5000 over 10000 gives 0.5, and age 9999 gives
  // 0.9999.
  EXPECT_EQ(batch_clause_features(clauses, 10000),
            (std::vector<float>{0.5f, 3, 1, 9999.0f / 10000.0f, 0, 2}));
}

TEST_F(GraphBatchTest, AdjacencyIsSortedAndDegreesCountNeighboursPlusSelf) {
  // Root of "p(a,b,c)": the predicate node has 4 neighbours and itself.
  const Clause* clauses[] = {add("p(a,b,c)")};
  GraphBatch batch = build_graph_batch(bank_, clauses);
  const SparseEntries adj = normalized_adjacency(batch);
  // Strict less-than on (row, column) pairs requires sorted order and also rules out duplicate
  // entries.
  for (std::size_t k = 1; k < adj.nnz(); ++k) {
    EXPECT_LT(std::make_pair(adj.row(k - 1), adj.column(k - 1)), std::make_pair(adj.row(k), adj.column(k)));
  }
  std::vector<Entry> predicate_row;
  for (const Entry& e : entries(adj)) {
    if (e.row == 2) predicate_row.push_back(e);
  }
  // Node 2 has degree 5: its parent, its children 3 to 5, and itself. Node 1 has degree 3 and each
  // leaf has degree 2, so a leaf entry is 1/sqrt(5*2) and the parent entry is 1/sqrt(5*3).
  const float leaf = 1.0f / std::sqrt(5.0f * 2.0f);
  EXPECT_EQ(predicate_row, (std::vector<Entry>{{2, 1, 1.0f / std::sqrt(5.0f * 3.0f)},
                                               {2, 2, 1.0f / std::sqrt(25.0f)},
                                               {2, 3, leaf},
                                               {2, 4, leaf},
                                               {2, 5, leaf}}));
}

// A hand-built batch lists the same link both ways and once more repeated. Counted once, it gives
// each node degree 2, so every entry is 1/sqrt(2*2) = 0.5.
TEST_F(GraphBatchTest, RepeatedEdgesCountOnce) {
  GraphBatch batch;
  batch.num_nodes = 2;
  batch.node_features.assign(2, Row{});
  batch.edges = {{0, 1}, {1, 0}, {0, 1}};
  EXPECT_EQ(entries(normalized_adjacency(batch)),
            (std::vector<Entry>{{0, 0, 0.5f}, {0, 1, 0.5f}, {1, 0, 0.5f}, {1, 1, 0.5f}}));
}

}  // namespace
}  // namespace kestrimund
