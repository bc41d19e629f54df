#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include <torch/torch.h>

#include "fol/internal_error.h"
#include "selection/gcn.h"
#include "selection/gcn_tensors.h"
#include "term_builder.h"

namespace kestrimund {
namespace {

namespace fs = std::filesystem;

// The model files are written once per test program by the Python script;
// every test that needs them is skipped when Debian's PyTorch is missing.
class ModelFiles {
 public:
  static const ModelFiles& get() {
    static const ModelFiles files;  // read-only after construction
    return files;
  }
  bool ready() const { return ready_; }
  std::string path(const std::string& name) const { return (directory_ / (name + ".pt")).string(); }

 private:
  ModelFiles() {
    directory_ = fs::temp_directory_path() / ("kestrimund_models_" + std::to_string(::getpid()));
    const std::string command = std::string(KESTRIMUND_TEST_PYTHON) + " " + KESTRIMUND_MODEL_SCRIPT + " " +
                                directory_.string() + " > /dev/null 2>&1";
    ready_ = std::system(command.c_str()) == 0 && fs::exists(directory_ / "gcn_mlp.pt");
  }
  ~ModelFiles() {
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
  }
  fs::path directory_;
  bool ready_ = false;
};

#define REQUIRE_MODEL_FILES()                                                                  \
  if (!ModelFiles::get().ready()) GTEST_SKIP() << "PyTorch for /usr/bin/python3 is not available"

class GcnTest : public ::testing::Test {
 protected:
  const Clause* add(const char* text, std::uint64_t age = 0, ClauseRole role = ClauseRole::Axiom) {
    Clause c = testing::clause(bank_, text);
    c.age = age;
    c.role = role;
    c.id = clauses_.size();
    clauses_.push_back(c);
    return &clauses_.back();
  }
  std::unique_ptr<GcnModel> load(const std::string& name) {
    Result<std::unique_ptr<GcnModel>> model = GcnModel::load(ModelFiles::get().path(name), false);
    if (!model) ADD_FAILURE() << model.error();
    return std::move(model).value();
  }
  TermBank bank_;
  std::deque<Clause> clauses_;
};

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

  EXPECT_EQ(in.x.sizes(), (std::vector<std::int64_t>{3, 3}));
  EXPECT_EQ(in.x.scalar_type(), torch::kFloat);
  EXPECT_EQ(to_floats(in.x), (std::vector<float>{0, 0, 0, 1, 0, 0, 2, 0, 0}));

  ASSERT_TRUE(in.adj.is_sparse());
  EXPECT_TRUE(in.adj.is_coalesced());
  EXPECT_EQ(in.adj.scalar_type(), torch::kFloat);
  EXPECT_EQ(in.adj.sizes(), (std::vector<std::int64_t>{3, 3}));
  EXPECT_EQ(in.adj.indices().scalar_type(), torch::kLong);
  EXPECT_EQ(to_longs(in.adj.indices()), (std::vector<std::int64_t>{0, 0, 1, 1, 1, 2, 2, 0, 1, 0, 1, 2, 1, 2}));
  const float mixed = 0.40824828f;
  EXPECT_EQ(to_floats(in.adj.values()), (std::vector<float>{0.5f, mixed, mixed, 0.33333334f, mixed, mixed, 0.5f}));

  ASSERT_TRUE(in.pool.is_sparse());
  EXPECT_TRUE(in.pool.is_coalesced());
  EXPECT_EQ(in.pool.sizes(), (std::vector<std::int64_t>{1, 3}));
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
    torch::Tensor reversed_values = sparse.values().flip({0});
    torch::Tensor rebuilt = torch::sparse_coo_tensor(reversed_indices, reversed_values, sparse.sizes()).coalesce();
    EXPECT_TRUE(torch::equal(rebuilt.indices(), sparse.indices()));
    EXPECT_TRUE(torch::equal(rebuilt.values(), sparse.values()));
  }
  EXPECT_EQ(in.x.size(0), 9 + 1 + 8);
  EXPECT_EQ(in.pool.sizes(), (std::vector<std::int64_t>{3, 18}));
  EXPECT_EQ(to_floats(in.clause_features), (std::vector<float>{0.5f, 3, 2, 0, 0, 0, 1, 4, 1}));
  // adj is symmetric and every row of pool sums to one.
  torch::Tensor dense = in.adj.to_dense();
  EXPECT_TRUE(torch::equal(dense, dense.t()));
  EXPECT_TRUE(torch::allclose(in.pool.to_dense().sum(1), torch::ones({3})));
}

TEST(GcnDevice, CudaIsAskedOnlyWhenAllowed) {
  int asked = 0;
  auto probe = [&](bool answer) {
    return [&asked, answer] {
      ++asked;
      return answer;
    };
  };
  EXPECT_EQ(select_gcn_device(false, probe(true)), torch::Device(torch::kCPU));
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(select_gcn_device(true, probe(false)), torch::Device(torch::kCPU));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(select_gcn_device(true, probe(true)), torch::Device(torch::kCUDA, 0));
  EXPECT_EQ(asked, 2);
}

TEST_F(GcnTest, LoadFailuresCarryTheLibtorchMessage) {
  REQUIRE_MODEL_FILES();
  const std::string prefix = "Failed to load TorchScript GCN model: ";
  for (const std::string& path : {ModelFiles::get().path("garbage"), ModelFiles::get().path("no_such_model"),
                                  std::string("/nonexistent-dir/x.pt")}) {
    Result<std::unique_ptr<CachingSelector>> selector = load_gcn_selector(path, false);
    ASSERT_FALSE(selector.ok()) << path;
    EXPECT_EQ(selector.error().rfind(prefix, 0), 0u) << selector.error();
    EXPECT_GT(selector.error().size(), prefix.size()) << path;
  }
}

TEST_F(GcnTest, SuppliedModelsScoreEveryClauseIndependentlyOfTheBatch) {
  REQUIRE_MODEL_FILES();
  const Clause* first[] = {add("p(X,f(a)) | ~q(b)"), add("X = X", 3), add("")};
  const Clause* second[] = {first[1]};
  for (const char* name : {"gcn_mlp", "gat_mlp", "graphsage_mlp"}) {
    std::unique_ptr<GcnModel> model = load(name);
    ASSERT_TRUE(model);
    EXPECT_FALSE(model->on_cuda());
    const std::vector<std::vector<float>> together = model->embed(bank_, first);
    ASSERT_EQ(together.size(), 3u) << name;
    for (const std::vector<float>& output : together) {
      ASSERT_EQ(output.size(), 1u);
      EXPECT_TRUE(std::isfinite(output[0])) << name;
    }
    const std::vector<std::vector<float>> alone = model->embed(bank_, second);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_NEAR(alone[0][0], together[1][0], 1e-5) << name;
    EXPECT_TRUE(model->embed(bank_, std::span<const Clause* const>{}).empty());
  }
}

TEST_F(GcnTest, OutputIsReadFlatAndInOrder) {
  REQUIRE_MODEL_FILES();
  const Clause* batch[] = {add("p(a) | q"), add("r(X)")};
  // pooled_types: mean type code + 10 * literals. Clause 1 has nodes 0,1,2,5,1,2 (mean 11/6).
  const std::vector<std::vector<float>> outputs = load("pooled_types")->embed(bank_, batch);
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_FLOAT_EQ(outputs[0][0], 11.0f / 6.0f + 20.0f);
  EXPECT_FLOAT_EQ(outputs[1][0], 7.0f / 4.0f + 10.0f);

  const std::vector<std::vector<float>> doubled = load("twice_as_many")->embed(bank_, batch);
  ASSERT_EQ(doubled.size(), 4u);
  EXPECT_EQ(doubled[3], std::vector<float>{-1.0f});

  std::unique_ptr<GcnModel> model = load("pooled_types");
  const std::vector<float> a{2.5f, 9.0f}, b{-1.0f};
  const std::vector<float>* outs[] = {&a, &b};
  EXPECT_EQ(model->score(outs), (std::vector<float>{2.5f, -1.0f}));
  const std::vector<float> empty;
  const std::vector<float>* bad[] = {&empty};
  EXPECT_THROW(model->score(bad), InternalError);
}

TEST_F(GcnTest, ForwardRunsWithoutGradientsAndRestoresTheMode) {
  REQUIRE_MODEL_FILES();
  const Clause* batch[] = {add("p"), add("q")};
  std::unique_ptr<GcnModel> model = load("grad_probe");
  for (bool before : {true, false}) {
    torch::GradMode::set_enabled(before);
    EXPECT_EQ(model->embed(bank_, batch), (std::vector<std::vector<float>>{{0.0f}, {0.0f}}));
    EXPECT_EQ(torch::GradMode::is_enabled(), before);
  }
  torch::GradMode::set_enabled(true);
}

TEST_F(GcnTest, ForwardFailuresAreInternalErrors) {
  REQUIRE_MODEL_FILES();
  const Clause* batch[] = {add("p")};
  for (const char* name : {"failing", "not_a_tensor"}) {
    std::unique_ptr<GcnModel> model = load(name);
    try {
      model->embed(bank_, batch);
      ADD_FAILURE() << name << " did not fail";
    } catch (const InternalError& error) {
      EXPECT_EQ(std::string(error.what()).rfind("GCN forward failed", 0), 0u) << error.what();
    }
  }
  EXPECT_TRUE(torch::GradMode::is_enabled());
}

TEST_F(GcnTest, SelectorOverTheGcnEmbedsEachClauseOnce) {
  REQUIRE_MODEL_FILES();
  for (int i = 0; i < 6; ++i) add(i % 2 == 0 ? "p(f(X),a)" : "~q(Y) | r");
  std::vector<Clause> clauses(clauses_.begin(), clauses_.end());
  Result<std::unique_ptr<CachingSelector>> loaded = load_gcn_selector(ModelFiles::get().path("gcn_mlp"), false);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  CachingSelector& selector = *loaded.value();
  selector.reset();
  std::deque<std::uint64_t> queue{0, 1, 2, 3, 4, 5};
  std::vector<std::uint64_t> taken;
  while (auto id = selector.select(bank_, queue, clauses)) taken.push_back(*id);
  std::sort(taken.begin(), taken.end());
  EXPECT_EQ(taken, (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5}));
  const SelectorStats stats = *selector.stats();
  EXPECT_EQ(stats.cache_misses, 6u);
  EXPECT_EQ(stats.cache_hits, 5u + 4u + 3u + 2u);
  EXPECT_EQ(selector.name(), "caching_selector");
}

}  // namespace
}  // namespace kestrimund
