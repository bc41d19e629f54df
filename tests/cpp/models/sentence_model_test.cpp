#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include <torch/torch.h>

#include "fol/format.h"
#include "fol/internal_error.h"
#include "selection/sentence.h"
#include "selection/sentence_tensors.h"
#include "term_builder.h"

namespace kestrimund {
namespace {

namespace fs = std::filesystem;

fs::path shared_tokenizer(const std::string& name) {
  return fs::path(KESTRIMUND_SHARED_DIR) / "tokenizers" / name / "tokenizer.json";
}

// The model files are written once per test program by the Python script;
// every test that needs them is skipped when Debian's PyTorch or the shared
// tokenizer definitions are missing.
class SentenceModelFiles {
 public:
  static const SentenceModelFiles& get() {
    static const SentenceModelFiles files;  // read-only after construction
    return files;
  }
  bool ready() const { return ready_; }
  std::string path(const std::string& name) const { return (directory_ / (name + ".pt")).string(); }
  std::string tokenizer() const { return (directory_ / "sentence_mlp_tokenizer" / "tokenizer.json").string(); }

 private:
  SentenceModelFiles() {
    directory_ = fs::temp_directory_path() / ("kestrimund_sentence_models_" + std::to_string(::getpid()));
    const fs::path definition = shared_tokenizer("bert-base-uncased");
    if (!fs::exists(definition)) return;
    const std::string command = std::string(KESTRIMUND_TEST_PYTHON) + " " + KESTRIMUND_SENTENCE_MODEL_SCRIPT + " " +
                                directory_.string() + " " + definition.string() + " > /dev/null 2>&1";
    ready_ = std::system(command.c_str()) == 0 && fs::exists(directory_ / "sentence_mlp.pt");
  }
  ~SentenceModelFiles() {
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
  }
  fs::path directory_;
  bool ready_ = false;
};

#define REQUIRE_SENTENCE_MODEL_FILES()          \
  if (!SentenceModelFiles::get().ready())       \
  GTEST_SKIP() << "PyTorch for /usr/bin/python3 or the shared tokenizer definitions are not available"

std::vector<std::int64_t> to_longs(const torch::Tensor& t) {
  torch::Tensor flat = t.contiguous().view({-1});
  return std::vector<std::int64_t>(flat.data_ptr<std::int64_t>(), flat.data_ptr<std::int64_t>() + flat.numel());
}

class SentenceTest : public ::testing::Test {
 protected:
  const Clause* add(const std::string& text) {
    Clause c = testing::clause(bank_, text);
    c.id = clauses_.size();
    clauses_.push_back(c);
    return &clauses_.back();
  }
  // The bert-base-uncased definition, without padding or truncation.
  const tokenizer::Tokenizer& bert() {
    if (!bert_) {
      auto loaded = tokenizer::load_tokenizer(shared_tokenizer("bert-base-uncased"));
      if (!loaded) throw std::runtime_error(loaded.error());
      bert_ = std::move(loaded).value();
    }
    return *bert_;
  }
  std::int64_t id_of(const char* token) {
    const std::optional<std::uint32_t> id = bert().token_to_id(token);
    if (!id) throw std::runtime_error(std::string("no token ") + token);
    return *id;
  }
  std::unique_ptr<SentenceModel> load(const std::string& name) {
    Result<std::unique_ptr<SentenceModel>> model =
        SentenceModel::load(SentenceModelFiles::get().path(name), SentenceModelFiles::get().tokenizer(), false);
    if (!model) ADD_FAILURE() << model.error();
    return std::move(model).value();
  }
  void SetUp() override {
    if (!fs::exists(shared_tokenizer("bert-base-uncased"))) GTEST_SKIP() << "shared tokenizer definitions missing";
  }

  TermBank bank_;
  std::deque<Clause> clauses_;
  std::optional<tokenizer::Tokenizer> bert_;
};

TEST_F(SentenceTest, ShortRowsArePaddedToTheLongestEncoding) {
  // "⊥" encodes to [CLS] [UNK] [SEP]; "a = b" to [CLS] a = b [SEP].
  const Clause* batch[] = {add(""), add("a = b")};
  EXPECT_EQ(sentence_texts(bank_, batch), (std::vector<std::string>{"\u22A5", "a = b"}));
  SentenceInputs in = build_sentence_inputs(bert(), bank_, batch, kSentenceMaxLength, torch::kCPU);
  EXPECT_EQ(in.input_ids.scalar_type(), torch::kLong);
  EXPECT_EQ(in.attention_mask.scalar_type(), torch::kLong);
  EXPECT_EQ(in.input_ids.sizes(), (std::vector<std::int64_t>{2, 5}));
  EXPECT_EQ(in.attention_mask.sizes(), (std::vector<std::int64_t>{2, 5}));
  const std::int64_t cls = id_of("[CLS]"), sep = id_of("[SEP]");
  EXPECT_EQ(to_longs(in.input_ids),
            (std::vector<std::int64_t>{cls, id_of("[UNK]"), sep, 0, 0, cls, id_of("a"), id_of("="), id_of("b"), sep}));
  EXPECT_EQ(to_longs(in.attention_mask), (std::vector<std::int64_t>{1, 1, 1, 0, 0, 1, 1, 1, 1, 1}));
}

TEST_F(SentenceTest, LongEncodingsAreCutAtTheCap) {
  // p(a,...,a) with 98 arguments: [CLS] p ( a , ... a ) [SEP] is 200 ids.
  std::string text = "p(a";
  for (int i = 1; i < 98; ++i) text += ",a";
  text += ")";
  const Clause* batch[] = {add(text), add("q(b)")};
  const std::vector<tokenizer::Encoding> full = encode_sentence_texts(bert(), sentence_texts(bank_, batch));
  ASSERT_EQ(full[0].ids.size(), 200u);
  SentenceInputs in = build_sentence_inputs(bert(), bank_, batch, kSentenceMaxLength, torch::kCPU);
  ASSERT_EQ(in.input_ids.sizes(), (std::vector<std::int64_t>{2, 128}));
  const std::vector<std::int64_t> ids = to_longs(in.input_ids);
  EXPECT_TRUE(std::equal(ids.begin(), ids.begin() + 128, full[0].ids.begin()));
  EXPECT_NE(ids[127], id_of("[SEP]"));  // the closing token stood beyond the cap
  EXPECT_EQ(std::count(ids.begin() + 128, ids.end(), 0), 128 - static_cast<std::ptrdiff_t>(full[1].ids.size()));
  const std::vector<std::int64_t> mask = to_longs(in.attention_mask);
  EXPECT_EQ(std::count(mask.begin(), mask.end(), 1), 128 + static_cast<std::ptrdiff_t>(full[1].ids.size()));
}

TEST_F(SentenceTest, PaddingFromTheDefinitionFileComesFirst) {
  // all-minilm-l6-v2 pads each batch to a multiple of 8 itself: the rows
  // arrive 8 wide with the tokenizer's own mask zeros.
  const fs::path definition = shared_tokenizer("all-minilm-l6-v2");
  if (!fs::exists(definition)) GTEST_SKIP() << definition << " missing";
  const tokenizer::Tokenizer minilm = tokenizer::load_tokenizer(definition).value();
  const Clause* batch[] = {add(""), add("a = b")};
  SentenceInputs in = build_sentence_inputs(minilm, bank_, batch, kSentenceMaxLength, torch::kCPU);
  ASSERT_EQ(in.input_ids.sizes(), (std::vector<std::int64_t>{2, 8}));
  EXPECT_EQ(to_longs(in.attention_mask), (std::vector<std::int64_t>{1, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0}));
}

TEST_F(SentenceTest, EmptyEncodingsGiveZeroWidthTensors) {
  const std::vector<tokenizer::Encoding> encodings(2);
  SentenceInputs in = sentence_inputs_from_matrices(build_token_matrices(encodings, kSentenceMaxLength), torch::kCPU);
  EXPECT_EQ(in.input_ids.sizes(), (std::vector<std::int64_t>{2, 0}));
  EXPECT_EQ(in.attention_mask.sizes(), (std::vector<std::int64_t>{2, 0}));
  EXPECT_EQ(in.input_ids.scalar_type(), torch::kLong);
}

TEST_F(SentenceTest, TextsTheTokenizerRejectsAreInternalErrors) {
  Clause bad;
  bad.literals.push_back({bank_.atom("p", {bank_.constant("\xff")}), true});
  const Clause* batch[] = {add("q"), &bad};
  try {
    build_sentence_inputs(bert(), bank_, batch, kSentenceMaxLength, torch::kCPU);
    ADD_FAILURE() << "invalid UTF-8 was encoded";
  } catch (const InternalError& error) {
    EXPECT_EQ(std::string(error.what()).rfind("Tokenization failed", 0), 0u) << error.what();
  }
}

TEST(SentenceDevice, CudaIsAskedOnlyWhenAllowed) {
  int asked = 0;
  auto probe = [&](bool answer) {
    return [&asked, answer] {
      ++asked;
      return answer;
    };
  };
  EXPECT_EQ(select_sentence_device(false, probe(true)), torch::Device(torch::kCPU));
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(select_sentence_device(true, probe(false)), torch::Device(torch::kCPU));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(select_sentence_device(true, probe(true)), torch::Device(torch::kCUDA, 0));
  EXPECT_EQ(asked, 2);
}

TEST_F(SentenceTest, LoadFailuresNameTheFileThatFailed) {
  REQUIRE_SENTENCE_MODEL_FILES();
  const SentenceModelFiles& files = SentenceModelFiles::get();
  struct Case {
    std::string model, tokenizer, prefix;
  };
  const std::string bad_model = "Failed to load TorchScript model: ";
  const std::string bad_tokenizer = "Failed to load tokenizer: ";
  const Case cases[] = {
      {files.path("garbage"), files.tokenizer(), bad_model},
      {files.path("no_such_model"), files.tokenizer(), bad_model},
      // A bad model wins: the tokenizer is not read.
      {files.path("garbage"), "/nonexistent-dir/tokenizer.json", bad_model},
      {files.path("sentence_mlp"), "/nonexistent-dir/tokenizer.json", bad_tokenizer},
      {files.path("sentence_mlp"), files.path("garbage"), bad_tokenizer},
  };
  for (const Case& c : cases) {
    Result<std::unique_ptr<CachingSelector>> selector = load_sentence_selector(c.model, c.tokenizer, false);
    ASSERT_FALSE(selector.ok()) << c.model << " " << c.tokenizer;
    EXPECT_EQ(selector.error().rfind(c.prefix, 0), 0u) << selector.error();
    EXPECT_GT(selector.error().size(), c.prefix.size()) << selector.error();
  }
}

TEST_F(SentenceTest, ModuleReceivesBothMatricesAndOutputIsReadFlat) {
  REQUIRE_SENTENCE_MODEL_FILES();
  // echo answers id sums, mask sums and the row length, all in one flat tensor.
  const Clause* batch[] = {add(""), add("a = b")};
  const std::int64_t cls = id_of("[CLS]"), sep = id_of("[SEP]");
  const std::vector<std::vector<float>> outputs = load("echo")->embed(bank_, batch);
  const auto sum = [](std::int64_t total) { return std::vector<float>{static_cast<float>(total)}; };
  EXPECT_EQ(outputs, (std::vector<std::vector<float>>{sum(cls + id_of("[UNK]") + sep),
                                                      sum(cls + id_of("a") + id_of("=") + id_of("b") + sep), {3.0f},
                                                      {5.0f}, {5.0f}}));
  std::unique_ptr<SentenceModel> model = load("echo");
  EXPECT_FALSE(model->on_cuda());
  EXPECT_EQ(model->max_length(), 128u);
  EXPECT_TRUE(model->embed(bank_, std::span<const Clause* const>{}).empty());
  const std::vector<float> a{2.5f, 9.0f}, empty;
  const std::vector<float>* outs[] = {&a};
  EXPECT_EQ(model->score(outs), std::vector<float>{2.5f});
  const std::vector<float>* bad[] = {&empty};
  EXPECT_THROW(model->score(bad), InternalError);
}

TEST_F(SentenceTest, ForwardRunsWithoutGradientsAndRestoresTheMode) {
  REQUIRE_SENTENCE_MODEL_FILES();
  const Clause* batch[] = {add("p"), add("q(X)")};
  std::unique_ptr<SentenceModel> model = load("grad_probe");
  for (bool before : {true, false}) {
    torch::GradMode::set_enabled(before);
    EXPECT_EQ(model->embed(bank_, batch), (std::vector<std::vector<float>>{{0.0f}, {0.0f}}));
    EXPECT_EQ(torch::GradMode::is_enabled(), before);
  }
  torch::GradMode::set_enabled(true);
}

TEST_F(SentenceTest, ForwardFailuresAreInternalErrors) {
  REQUIRE_SENTENCE_MODEL_FILES();
  const Clause* batch[] = {add("p")};
  for (const char* name : {"failing", "not_a_tensor"}) {
    std::unique_ptr<SentenceModel> model = load(name);
    try {
      model->embed(bank_, batch);
      ADD_FAILURE() << name << " did not fail";
    } catch (const InternalError& error) {
      EXPECT_EQ(std::string(error.what()).rfind("Model forward failed", 0), 0u) << error.what();
    }
  }
  EXPECT_TRUE(torch::GradMode::is_enabled());
}

TEST_F(SentenceTest, SuppliedModelScoresEachClauseIndependentlyOfTheBatch) {
  REQUIRE_SENTENCE_MODEL_FILES();
  std::string long_text = "p(a";
  for (int i = 1; i < 98; ++i) long_text += ",a";
  long_text += ")";
  const Clause* together[] = {add("p(X,f(a)) | ~q(b)"), add("X = X"), add(""), add(long_text)};
  std::unique_ptr<SentenceModel> model = load("sentence_mlp");
  const std::vector<std::vector<float>> batch = model->embed(bank_, together);
  ASSERT_EQ(batch.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    ASSERT_EQ(batch[k].size(), 1u);
    EXPECT_TRUE(std::isfinite(batch[k][0])) << k;
    // Padding must not change a clause's score.
    const Clause* alone[] = {together[k]};
    EXPECT_NEAR(model->embed(bank_, alone)[0][0], batch[k][0], 1e-4) << k;
  }
}

TEST_F(SentenceTest, SelectorOverTheSentenceModelEmbedsEachClauseOnce) {
  REQUIRE_SENTENCE_MODEL_FILES();
  for (int i = 0; i < 6; ++i) add(i % 2 == 0 ? "p(f(X),a)" : "~q(Y) | r");
  std::vector<Clause> clauses(clauses_.begin(), clauses_.end());
  Result<std::unique_ptr<CachingSelector>> loaded = load_sentence_selector(
      SentenceModelFiles::get().path("sentence_mlp"), SentenceModelFiles::get().tokenizer(), false);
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
