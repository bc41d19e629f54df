/*
 * Tests build_gcn_inputs, which turns a batch of clauses into four parts: a node feature matrix x,
 * a sparse symmetric adjacency adj, a sparse pooling matrix pool and per-clause features. It also
 * checks how a loaded GcnModel reads its module's output. The GcnTest fixture owns the TermBank
 * and a deque of clauses, so the pointers that add hands out stay valid as more clauses are added.
 * load fetches a probe module written by ExportedModels::graph().
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include <torch/torch.h>

#include "exported_models.h"
#include "selection/gcn.h"
#include "selection/gcn_tensors.h"
#include "term_builder.h"

namespace kestrimund {
namespace {

using testing::ExportedModels;

// Skips the test when the graph probe modules could not be written.
#define REQUIRE_MODEL_FILES()                                                                  \
  if (!ExportedModels::graph().ready()) GTEST_SKIP() << "PyTorch for /usr/bin/python3 is not available"

class GcnTest : public ::testing::Test {
 protected:
  // Ids follow the order of insertion, so the first clause added gets id 0.
  const Clause* add(const char* text, std::uint64_t age = 0, ClauseRole role = ClauseRole::Axiom) {
    Clause c = testing::clause(bank_, text);
    c.age = age;
    c.role = role;
    c.id = clauses_.size();
    clauses_.push_back(c);
    return &clauses_.back();
  }
  std::unique_ptr<GcnModel> load(const std::string& name) {
    Result<std::unique_ptr<GcnModel>> model = GcnModel::load(ExportedModels::graph().path(name), false);
    if (!model) ADD_FAILURE() << model.error();
    return std::move(model).value();
  }
  TermBank bank_;
  std::deque<Clause> clauses_;
};

// Flattens in row-major order after contiguous(), so a 3x3 x compares to a list of 9.
std::vector<float> to_floats(const torch::Tensor& t) {
  torch::Tensor flat = t.contiguous().view({-1});
  return std::vector<float>(flat.data_ptr<float>(), flat.data_ptr<float>() + flat.numel());
}
std::vector<std::int64_t> to_longs(const torch::Tensor& t) {
  torch::Tensor flat = t.contiguous().view({-1});
  return std::vector<std::int64_t>(flat.data_ptr<std::int64_t>(), flat.data_ptr<std::int64_t>() + flat.numel());
}

TEST_F(GcnTest, InputsOfOnePropositionalClause) {
  const Clause* batch[] = {add("p")};
  GcnInputs in = build_gcn_inputs(bank_, batch, kGcnMaxAge, torch::kCPU);

  // The clause p gives 3 nodes. Each row of x starts with 0, 1 and 2 in turn, followed by two
  // zeros.
  EXPECT_EQ(in.x.sizes(), (std::vector<std::int64_t>{3, 3}));
  EXPECT_EQ(in.x.scalar_type(), torch::kFloat);
  EXPECT_EQ(to_floats(in.x), (std::vector<float>{0, 0, 0, 1, 0, 0, 2, 0, 0}));

  ASSERT_TRUE(in.adj.is_sparse());
  EXPECT_TRUE(in.adj.is_coalesced());
  EXPECT_EQ(in.adj.scalar_type(), torch::kFloat);
  EXPECT_EQ(in.adj.sizes(), (std::vector<std::int64_t>{3, 3}));
  EXPECT_EQ(in.adj.indices().scalar_type(), torch::kLong);
  // indices is 2 x 7: the first row holds each entry's row and the second its column. The entries
  // are (0,0), (0,1), (1,0), (1,1), (1,2), (2,1) and (2,2), a chain 0-1-2 with self-loops.
  EXPECT_EQ(to_longs(in.adj.indices()), (std::vector<std::int64_t>{0, 0, 1, 1, 1, 2, 2, 0, 1, 0, 1, 2, 1, 2}));
  // The values fit normalisation by degree with self-loops. Nodes 0 and 2 have degree 2 and node 1
  // degree 3, so (0,0) is 1/2, (1,1) is 1/3 and (0,1) is 1/sqrt(2*3) = 0.40824828.
  const float mixed = 0.40824828f;
  EXPECT_EQ(to_floats(in.adj.values()), (std::vector<float>{0.5f, mixed, mixed, 0.33333334f, mixed, mixed, 0.5f}));

  ASSERT_TRUE(in.pool.is_sparse());
  EXPECT_TRUE(in.pool.is_coalesced());
  EXPECT_EQ(in.pool.sizes(), (std::vector<std::int64_t>{1, 3}));
  // pool has one row per clause. All three nodes belong to clause 0 with weight 1/3 each, so
  // pooling averages the node embeddings.
  EXPECT_EQ(to_longs(in.pool.indices()), (std::vector<std::int64_t>{0, 0, 0, 0, 1, 2}));
  EXPECT_EQ(to_floats(in.pool.values()), (std::vector<float>(3, 0.33333334f)));

  EXPECT_EQ(in.clause_features.sizes(), (std::vector<std::int64_t>{1, 3}));
  EXPECT_EQ(to_floats(in.clause_features), (std::vector<float>{0, 0, 1}));
}

TEST_F(GcnTest, SparseInputsMatchWhatCoalescingWouldGive) {
  const Clause* batch[] = {add("p(X,f(a)) | ~q(b)", 5000, ClauseRole::NegatedConjecture), add(""),
                           add("f(g(X),Y) = Y", 12000, ClauseRole::Derived)};
  GcnInputs in = build_gcn_inputs(bank_, batch, kGcnMaxAge, torch::kCPU);
  for (const torch::Tensor& sparse : {in.adj, in.pool}) {
    // Rebuild from the entries in reverse order, unmarked, and coalesce.
    torch::Tensor reversed_indices = sparse.indices().flip({1});
    // Flipping the entries and coalescing sorts them again and would sum any duplicates. Equality
    // with the original shows that build_gcn_inputs already emits sorted, duplicate-free entries.
    torch::Tensor reversed_values = sparse.values().flip({0});
    torch::Tensor rebuilt = torch::sparse_coo_tensor(reversed_indices, reversed_values, sparse.sizes()).coalesce();
    EXPECT_TRUE(torch::equal(rebuilt.indices(), sparse.indices()));
    EXPECT_TRUE(torch::equal(rebuilt.values(), sparse.values()));
  }
  // The first clause has 9 nodes, the empty clause 1 and the equation 8, 18 in all, so pool is 3 x
  // 18.
  EXPECT_EQ(in.x.size(0), 9 + 1 + 8);
  EXPECT_EQ(in.pool.sizes(), (std::vector<std::int64_t>{3, 18}));
  // Three features per clause, row by row. Age 5000 gives a first feature of 0.5, the empty clause
  // is all zeros, and the equation of age 12000 starts with 1.
  EXPECT_EQ(to_floats(in.clause_features), (std::vector<float>{0.5f, 3, 2, 0, 0, 0, 1, 4, 1}));
  // adj is symmetric and every row of pool sums to one.
  torch::Tensor dense = in.adj.to_dense();
  EXPECT_TRUE(torch::equal(dense, dense.t()));
  EXPECT_TRUE(torch::allclose(in.pool.to_dense().sum(1), torch::ones({3})));
}

TEST_F(GcnTest, OutputIsReadFlatAndInOrder) {
  REQUIRE_MODEL_FILES();
  const Clause* batch[] = {add("p(a) | q"), add("r(X)")};
  // pooled_types: mean type code + 10 * literals. Clause 1 has nodes 0,1,2,5,1,2 (mean 11/6).
  const std::vector<std::vector<float>> outputs = load("pooled_types")->embed(bank_, batch);
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_FLOAT_EQ(outputs[0][0], 11.0f / 6.0f + 20.0f);
  // r(X) has four nodes whose type codes sum to 7, and one literal, hence 7/4 + 10.
  EXPECT_FLOAT_EQ(outputs[1][0], 7.0f / 4.0f + 10.0f);

  // twice_as_many answers two values per clause. The output is read flat as one single-value
  // vector per value, so two clauses give four outputs, the last being -1.
  const std::vector<std::vector<float>> doubled = load("twice_as_many")->embed(bank_, batch);
  ASSERT_EQ(doubled.size(), 4u);
  EXPECT_EQ(doubled[3], std::vector<float>{-1.0f});
}

}  // namespace
}  // namespace kestrimund
