// What every TorchScript scorer shares (loading, the forward call, reading
// the output, scoring, the caching selector over it), as one table over the
// encoders. How each model builds its inputs is tested beside it
// (gcn_model_test.cpp, sentence_model_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include <torch/csrc/jit/python/update_graph_executor_opt.h>
#include <torch/torch.h>

#include "exported_models.h"
#include "fol/internal_error.h"
#include "selection/gcn.h"
#include "selection/sentence.h"
#include "selection/torch_support.h"
#include "term_builder.h"

namespace kestrimund {
namespace {

using testing::ExportedModels;

// One row of the parameterised table. The sentence flag switches the files, loader and selector
// used. The two messages are the prefixes expected on load and forward failures.
struct Encoder {
  const char* name;  // the encoder; its supplied model is "{name}_mlp"
  bool sentence;
  const char* load_failure;
  const char* forward_failure;
  // How far one clause's score alone may lie from its score in a batch
  // (padding and batch shapes change the order of float sums).
  double batch_tolerance;
};

// Lets gtest print a parameter by its name in test names and failure messages.
void PrintTo(const Encoder& encoder, std::ostream* out) { *out << encoder.name; }

// The three graph encoders share the GCN loader and its messages. Only the sentence encoder allows
// a looser batch tolerance.
const Encoder kEncoders[] = {
    {"gcn", false, "Failed to load TorchScript GCN model: ", "GCN forward failed", 1e-5},
    {"gat", false, "Failed to load TorchScript GCN model: ", "GCN forward failed", 1e-5},
    {"graphsage", false, "Failed to load TorchScript GCN model: ", "GCN forward failed", 1e-5},
    {"sentence", true, "Failed to load TorchScript model: ", "Model forward failed", 1e-4},
};

// How far a score from calls of kEmbedChunkSize clauses may lie from the
// score of the same clause in one call over all of them, relative to the
// score's size (at least 1): a few float roundings (about 6e-8 is seen).
constexpr double kChunkTolerance = 1e-6;

class TorchScorerTest : public ::testing::TestWithParam<Encoder> {
 protected:
  // Skipped when the probe files for this encoder's kind are not ready.
  void SetUp() override {
    if (!files().ready()) GTEST_SKIP() << "PyTorch for /usr/bin/python3 or the shared tokenizer definitions are missing";
  }
  const ExportedModels& files() const {
    return GetParam().sentence ? ExportedModels::sentence() : ExportedModels::graph();
  }
  std::string supplied() const { return std::string(GetParam().name) + "_mlp"; }

  // Returns null and records a failure when loading fails, which is why callers assert on the
  // pointer.
  std::unique_ptr<TorchScriptScorer> load(const std::string& name) {
    const std::string path = files().path(name);
    if (GetParam().sentence) return checked(SentenceModel::load(path, files().tokenizer(), false));
    return checked(GcnModel::load(path, false));
  }
  // Builds the whole caching selector from a path. The load failure test and the selector test go
  // this way.
  Result<std::unique_ptr<CachingSelector>> load_selector(const std::string& path) {
    if (GetParam().sentence) return load_sentence_selector(path, files().tokenizer(), false);
    return load_gcn_selector(path, false);
  }

  // The deque keeps the returned pointers stable, and ids count up from 0 in the order of adding.
  const Clause* add(const std::string& text, std::uint64_t age = 0, ClauseRole role = ClauseRole::Axiom) {
    Clause c = kestrimund::testing::clause(bank_, text);
    c.age = age;
    c.role = role;
    c.id = clauses_.size();
    clauses_.push_back(c);
    return &clauses_.back();
  }

  TermBank bank_;
  std::deque<Clause> clauses_;

 private:
  // Turns either model's Result into the shared TorchScriptScorer base.
  template <typename Model>
  static std::unique_ptr<TorchScriptScorer> checked(Result<std::unique_ptr<Model>> model) {
    if (!model) {
      ADD_FAILURE() << model.error();
      return nullptr;
    }
    return std::move(model).value();
  }
};

// p(a,a,...,a) with 98 arguments: longer than the sentence model's cap.
std::string long_clause_text() {
  std::string text = "p(a";
  for (int i = 1; i < 98; ++i) text += ",a";
  return text + ")";
}

// The probe counts its calls, so asked shows whether select_model_device queried CUDA at all.
TEST(ModelDevice, CudaIsAskedOnlyWhenAllowed) {
  int asked = 0;
  auto probe = [&](bool answer) {
    return [&asked, answer] {
      ++asked;
      return answer;
    };
  };
  // With CUDA not allowed, the probe is never called and the device is the CPU.
  EXPECT_EQ(select_model_device(false, probe(true)), torch::Device(torch::kCPU));
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(select_model_device(true, probe(false)), torch::Device(torch::kCPU));
  EXPECT_EQ(asked, 1);
  // Allowed and available gives device cuda:0, and each allowed call asks exactly once.
  EXPECT_EQ(select_model_device(true, probe(true)), torch::Device(torch::kCUDA, 0));
  EXPECT_EQ(asked, 2);
}

TEST_P(TorchScorerTest, LoadFailuresCarryTheLibtorchMessage) {
  const std::string prefix = GetParam().load_failure;
  // Three kinds of failure: a file that is no model, a missing file in the model directory, and a
  // path in a missing directory.
  for (const std::string& path : {files().path("garbage"), files().path("no_such_model"),
                                  std::string("/nonexistent-dir/x.pt")}) {
    Result<std::unique_ptr<CachingSelector>> selector = load_selector(path);
    ASSERT_FALSE(selector.ok()) << path;
    EXPECT_EQ(selector.error().rfind(prefix, 0), 0u) << selector.error();
    EXPECT_GT(selector.error().size(), prefix.size()) << path;
  }
}

TEST_P(TorchScorerTest, SuppliedModelScoresEveryClauseIndependentlyOfTheBatch) {
  // A mixed clause, an equation of age 3, the empty clause and one clause longer than the sentence
  // cap.
  const Clause* together[] = {add("p(X,f(a)) | ~q(b)"), add("X = X", 3), add(""), add(long_clause_text())};
  std::unique_ptr<TorchScriptScorer> model = load(supplied());
  ASSERT_TRUE(model);
  EXPECT_FALSE(model->on_cuda());
  const std::vector<std::vector<float>> batch = model->embed(bank_, together);
  ASSERT_EQ(batch.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    ASSERT_EQ(batch[k].size(), 1u);
    EXPECT_TRUE(std::isfinite(batch[k][0])) << k;
    // Neither padding nor the other clauses of a batch change a clause's score.
    const Clause* alone[] = {together[k]};
    // The tolerance here is absolute and set per encoder.
    EXPECT_NEAR(model->embed(bank_, alone)[0][0], batch[k][0], GetParam().batch_tolerance) << k;
  }
  // An empty span gives an empty result.
  EXPECT_TRUE(model->embed(bank_, std::span<const Clause* const>{}).empty());
}

TEST_P(TorchScorerTest, ChunkedCallsGiveTheScoresOfOneCall) {
  // Clauses of many sizes, so that the chunks differ in shape from the whole.
  const char* const shapes[] = {"p(X,f(a)) | ~q(b)", "f(g(X),Y) = Y", "~r(X,Y,Z) | p(g(Z),X)", "q(b)",
                                "X = X | ~p(f(f(Y)),a)"};
  std::vector<const Clause*> all;
  // 2 * kEmbedChunkSize + 45 clauses, so the loop below splits them into two full chunks and a
  // short one of 45.
  for (std::size_t i = 0; i < 2 * kEmbedChunkSize + 45; ++i) {
    std::string text = shapes[i % 5];
    // Adds zero to six extra negative literals, cycling with i % 7. Ages step by 37, and roles
    // cycle over the first three ClauseRole values.
    for (std::size_t extra = 0; extra < i % 7; ++extra) text += " | ~q(f(X" + std::to_string(extra) + "))";
    all.push_back(add(text, i * 37, static_cast<ClauseRole>(i % 3)));
  }
  std::unique_ptr<TorchScriptScorer> model = load(supplied());
  ASSERT_TRUE(model);
  const std::vector<std::vector<float>> whole = model->embed(bank_, all);
  ASSERT_EQ(whole.size(), all.size());
  double largest_difference = 0;
  for (std::size_t begin = 0; begin < all.size(); begin += kEmbedChunkSize) {
    // Only the last chunk is shorter, with all.size() - begin = 45.
    const std::size_t size = std::min(kEmbedChunkSize, all.size() - begin);
    const std::vector<std::vector<float>> chunk =
        model->embed(bank_, std::span<const Clause* const>(all).subspan(begin, size));
    ASSERT_EQ(chunk.size(), size);
    for (std::size_t k = 0; k < size; ++k) {
      const double expected = whole[begin + k][0];
      const double difference = std::abs(chunk[k][0] - expected);
      largest_difference = std::max(largest_difference, difference);
      // The bound is relative. A score of 200 allows 2e-4, while any score below 1 allows 1e-6.
      EXPECT_LE(difference, kChunkTolerance * std::max(1.0, std::abs(expected))) << begin + k;
    }
  }
  char figure[32];
  std::snprintf(figure, sizeof figure, "%.3g", largest_difference);
  // Writes the largest difference into the test report, to three significant digits.
  RecordProperty("largest_difference", figure);
}

TEST_P(TorchScorerTest, OutputsAreThoseOfTheOptimisedGraph) {
  // The scorer runs its module without the graph optimiser; a second copy
  // of the module, run with it until past its profiling runs, must give
  // the same floats bit for bit.
  const Clause* batch[] = {add("p(X,f(a)) | ~q(b)"), add("X = X", 3), add(""), add(long_clause_text()),
                           add("~r(X,Y,Z) | p(g(Z),X)", 20000, ClauseRole::NegatedConjecture)};
  std::unique_ptr<TorchScriptScorer> model = load(supplied());
  ASSERT_TRUE(model);
  // A second copy of the same file, whose module is called directly as the reference.
  Result<std::unique_ptr<TorchModule>> reference = load_torch_module(files().path(supplied()), false);
  ASSERT_TRUE(reference.ok()) << reference.error();
  // The optimiser must be on globally, or the reference would not run optimised.
  ASSERT_TRUE(torch::jit::getGraphExecutorOptimize());
  TorchArguments arguments;
  // The arguments are built as the scorer builds them, so both modules see identical inputs.
  model->build_arguments(bank_, batch, model->module(), arguments);
  torch::NoGradGuard no_grad;
  // Each round compares every scorer output with the reference value by exact float equality.
  for (int call = 0; call < 4; ++call) {
    const torch::Tensor expected = reference.value()->module.forward(arguments.values).toTensor().reshape({-1});
    const std::vector<std::vector<float>> outputs = model->embed(bank_, batch);
    ASSERT_EQ(outputs.size(), static_cast<std::size_t>(expected.numel()));
    for (std::size_t k = 0; k < outputs.size(); ++k) {
      EXPECT_EQ(outputs[k][0], expected[static_cast<std::int64_t>(k)].item<float>()) << call << " " << k;
    }
  }
}

TEST_P(TorchScorerTest, ScoreIsTheFirstValueOfEachOutput) {
  // score reads outputs that are already computed, so any probe module will do.
  std::unique_ptr<TorchScriptScorer> model = load("grad_probe");
  ASSERT_TRUE(model);
  const std::vector<float> a{2.5f, 9.0f}, b{-1.0f}, empty;
  const std::vector<float>* outs[] = {&a, &b};
  // Only the first value of each output counts: the 9.0 is ignored.
  EXPECT_EQ(model->score(outs), (std::vector<float>{2.5f, -1.0f}));
  const std::vector<float>* bad[] = {&empty};
  // An empty output has no first value, so score throws InternalError.
  EXPECT_THROW(model->score(bad), InternalError);
}

TEST_P(TorchScorerTest, ForwardRunsWithoutGradientsAndRestoresTheMode) {
  const Clause* batch[] = {add("p"), add("q(X)")};
  std::unique_ptr<TorchScriptScorer> model = load("grad_probe");
  ASSERT_TRUE(model);
  // Runs once with gradients on and once with them off. Each time, the mode after embed must equal
  // the mode before.
  for (bool before : {true, false}) {
    torch::GradMode::set_enabled(before);
    EXPECT_EQ(model->embed(bank_, batch), (std::vector<std::vector<float>>{{0.0f}, {0.0f}}));
    EXPECT_EQ(torch::GradMode::is_enabled(), before);
  }
  // Turns gradients back on so that later tests start in the default mode.
  torch::GradMode::set_enabled(true);
}

TEST_P(TorchScorerTest, ForwardFailuresAreInternalErrors) {
  const Clause* batch[] = {add("p")};
  // Both probe modules must make embed throw InternalError, with a message that starts with the
  // encoder's forward prefix.
  for (const char* name : {"failing", "not_a_tensor"}) {
    std::unique_ptr<TorchScriptScorer> model = load(name);
    ASSERT_TRUE(model);
    try {
      model->embed(bank_, batch);
      ADD_FAILURE() << name << " did not fail";
    } catch (const InternalError& error) {
      EXPECT_EQ(std::string(error.what()).rfind(GetParam().forward_failure, 0), 0u) << error.what();
    }
  }
  // Gradient mode stays enabled even after forward threw.
  EXPECT_TRUE(torch::GradMode::is_enabled());
}

TEST_P(TorchScorerTest, SelectorEmbedsEachClauseOnce) {
  // Six clauses alternating between two texts, so ids 0 to 5 match the queue below.
  for (int i = 0; i < 6; ++i) add(i % 2 == 0 ? "p(f(X),a)" : "~q(Y) | r");
  std::vector<Clause> clauses(clauses_.begin(), clauses_.end());
  Result<std::unique_ptr<CachingSelector>> loaded = load_selector(files().path(supplied()));
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  CachingSelector& selector = *loaded.value();
  selector.reset();
  std::deque<std::uint64_t> queue{0, 1, 2, 3, 4, 5};
  std::vector<std::uint64_t> taken;
  while (auto id = selector.select(bank_, queue, clauses)) taken.push_back(*id);
  std::sort(taken.begin(), taken.end());
  EXPECT_EQ(taken, (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5}));
  const SelectorStats stats = *selector.stats();
  // Each clause is embedded exactly once: six misses.
  EXPECT_EQ(stats.cache_misses, 6u);
  // The selects that find 5, 4, 3 and 2 clauses queued hit the cache for each one. The last, with
  // one clause left, adds no hit.
  EXPECT_EQ(stats.cache_hits, 5u + 4u + 3u + 2u);
  EXPECT_EQ(selector.name(), "caching_selector");
}

// Names each instance after its encoder, so gcn, gat, graphsage and sentence show up in the test
// names.
INSTANTIATE_TEST_SUITE_P(Encoders, TorchScorerTest, ::testing::ValuesIn(kEncoders),
                         [](const ::testing::TestParamInfo<Encoder>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrimund
