/*
 * Tests how clauses become the input_ids and attention_mask matrices of a sentence model. It
 * covers each clause's text, its tokenization, padding to the longest row, cutting at
 * kSentenceMaxLength, and padding that the tokenizer definition adds itself. It also checks that
 * tokenizer rejections become InternalError, that load failures name the failing file, and that a
 * loaded SentenceModel passes both matrices to its module and reads the output flat. The
 * SentenceTest fixture loads the bert-base-uncased tokenizer lazily and skips every test when its
 * definition file is absent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include <torch/torch.h>

#include "exported_models.h"
#include "fol/format.h"
#include "fol/internal_error.h"
#include "selection/sentence.h"
#include "selection/sentence_tensors.h"
#include "term_builder.h"

namespace kestrimund {
namespace {

namespace fs = std::filesystem;
using testing::ExportedModels;
using testing::shared_tokenizer;

// Skips the test when the sentence probe modules or their tokenizer could not be written.
#define REQUIRE_SENTENCE_MODEL_FILES()    \
  if (!ExportedModels::sentence().ready()) \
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
    // Loaded on first use and kept for the rest of the test. A failed load throws instead of
    // returning an empty tokenizer.
    if (!bert_) {
      auto loaded = tokenizer::load_tokenizer(shared_tokenizer("bert-base-uncased"));
      if (!loaded) throw std::runtime_error(loaded.error());
      bert_ = std::move(loaded).value();
    }
    return *bert_;
  }
  // Throws when the token is not in the vocabulary, so an expected id can never quietly come out
  // wrong.
  std::int64_t id_of(const char* token) {
    const std::optional<std::uint32_t> id = bert().token_to_id(token);
    if (!id) throw std::runtime_error(std::string("no token ") + token);
    return *id;
  }
  // Pairs the module with the tokenizer written beside the probes, not with the shared definition
  // that bert() reads.
  std::unique_ptr<SentenceModel> load(const std::string& name) {
    Result<std::unique_ptr<SentenceModel>> model =
        SentenceModel::load(ExportedModels::sentence().path(name), ExportedModels::sentence().tokenizer(), false);
    if (!model) ADD_FAILURE() << model.error();
    return std::move(model).value();
  }
  // Runs before every test of the fixture, so even tests that build no model are skipped without
  // the shared definition.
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
  // The empty clause's text is the falsum sign U+22A5.
  EXPECT_EQ(sentence_texts(bank_, batch), (std::vector<std::string>{"\u22A5", "a = b"}));
  SentenceInputs in = build_sentence_inputs(bert(), bank_, batch, kSentenceMaxLength, torch::kCPU);
  EXPECT_EQ(in.input_ids.scalar_type(), torch::kLong);
  EXPECT_EQ(in.attention_mask.scalar_type(), torch::kLong);
  // Width 5 comes from the longer encoding, [CLS] a = b [SEP]. The three-token row is padded with
  // id 0 and mask 0.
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
  // Confirms that the uncut encoding is longer than the cap, so the cut below is really exercised.
  ASSERT_EQ(full[0].ids.size(), 200u);
  SentenceInputs in = build_sentence_inputs(bert(), bank_, batch, kSentenceMaxLength, torch::kCPU);
  // The cut row sets the width to 128, although q(b) is far shorter.
  ASSERT_EQ(in.input_ids.sizes(), (std::vector<std::int64_t>{2, 128}));
  const std::vector<std::int64_t> ids = to_longs(in.input_ids);
  // The first row is exactly the first 128 ids of the full encoding: a plain cut, with no [SEP]
  // put back at the end.
  EXPECT_TRUE(std::equal(ids.begin(), ids.begin() + 128, full[0].ids.begin()));
  EXPECT_NE(ids[127], id_of("[SEP]"));  // the closing token stood beyond the cap
  // The second row holds q(b)'s ids followed by zeros up to 128. Its mask ones plus the first
  // row's 128 give the total below.
  EXPECT_EQ(std::count(ids.begin() + 128, ids.end(), 0), 128 - static_cast<std::ptrdiff_t>(full[1].ids.size()));
  const std::vector<std::int64_t> mask = to_longs(in.attention_mask);
  EXPECT_EQ(std::count(mask.begin(), mask.end(), 1), 128 + static_cast<std::ptrdiff_t>(full[1].ids.size()));
}

TEST_F(SentenceTest, PaddingFromTheDefinitionFileComesFirst) {
  // all-minilm-l6-v2 pads each batch to a multiple of 8 itself: the rows
  // arrive 8 wide with the tokenizer's own mask zeros.
  const fs::path definition = shared_tokenizer("all-minilm-l6-v2");
  // Skips only this test: this definition is optional, unlike bert-base-uncased.
  if (!fs::exists(definition)) GTEST_SKIP() << definition << " missing";
  const tokenizer::Tokenizer minilm = tokenizer::load_tokenizer(definition).value();
  const Clause* batch[] = {add(""), add("a = b")};
  SentenceInputs in = build_sentence_inputs(minilm, bank_, batch, kSentenceMaxLength, torch::kCPU);
  ASSERT_EQ(in.input_ids.sizes(), (std::vector<std::int64_t>{2, 8}));
  // The empty clause gives 3 tokens and a = b gives 5. Both rows stay 8 wide, with mask zeros
  // after their tokens.
  EXPECT_EQ(to_longs(in.attention_mask), (std::vector<std::int64_t>{1, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0}));
}

TEST_F(SentenceTest, EmptyEncodingsGiveZeroWidthTensors) {
  const std::vector<tokenizer::Encoding> encodings(2);
  // Goes from encodings to tensors without a tokenizer. With no ids at all the width is 0, while
  // the row count stays 2 and the type stays long.
  SentenceInputs in = sentence_inputs_from_matrices(build_token_matrices(encodings, kSentenceMaxLength), torch::kCPU);
  EXPECT_EQ(in.input_ids.sizes(), (std::vector<std::int64_t>{2, 0}));
  EXPECT_EQ(in.attention_mask.sizes(), (std::vector<std::int64_t>{2, 0}));
  EXPECT_EQ(in.input_ids.scalar_type(), torch::kLong);
}

TEST_F(SentenceTest, TextsTheTokenizerRejectsAreInternalErrors) {
  // Built by hand around a constant named by the single byte 0xff, which is not valid UTF-8.
  Clause bad;
  bad.literals.push_back({bank_.atom("p", {bank_.constant("\xff")}), true});
  // The bad clause comes second, after a valid text in the same batch.
  const Clause* batch[] = {add("q"), &bad};
  try {
    build_sentence_inputs(bert(), bank_, batch, kSentenceMaxLength, torch::kCPU);
    ADD_FAILURE() << "invalid UTF-8 was encoded";
  } catch (const InternalError& error) {
    // rfind at position 0 checks that the message starts with the prefix.
    EXPECT_EQ(std::string(error.what()).rfind("Tokenization failed", 0), 0u) << error.what();
  }
}

TEST_F(SentenceTest, LoadFailuresNameTheFileThatFailed) {
  REQUIRE_SENTENCE_MODEL_FILES();
  const ExportedModels& files = ExportedModels::sentence();
  struct Case {
    std::string model, tokenizer, prefix;
  };
  const std::string bad_model = "Failed to load TorchScript model: ";
  const std::string bad_tokenizer = "Failed to load tokenizer: ";
  // Files that are no model at all: the table of torch_scorer_test.cpp.
  const Case cases[] = {
      // A bad model wins: the tokenizer is not read.
      {files.path("garbage"), "/nonexistent-dir/tokenizer.json", bad_model},
      {files.path("sentence_mlp"), "/nonexistent-dir/tokenizer.json", bad_tokenizer},
      {files.path("sentence_mlp"), files.path("garbage"), bad_tokenizer},
  };
  // Each error must start with the expected prefix and carry text after it, naming the file that
  // failed.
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
  // The five flat values are the id sums of both rows, then the mask sums 3 and 5, then the row
  // length 5.
  const std::vector<std::vector<float>> outputs = load("echo")->embed(bank_, batch);
  const auto sum = [](std::int64_t total) { return std::vector<float>{static_cast<float>(total)}; };
  EXPECT_EQ(outputs, (std::vector<std::vector<float>>{sum(cls + id_of("[UNK]") + sep),
                                                      sum(cls + id_of("a") + id_of("=") + id_of("b") + sep), {3.0f},
                                                      {5.0f}, {5.0f}}));
  // The loaded model reports a cap of 128, the width to which the long clause was cut above.
  EXPECT_EQ(load("echo")->max_length(), 128u);
}

}  // namespace
}  // namespace kestrimund
