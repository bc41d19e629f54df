// Compares whole-batch encodings with the reference encodings stored next to
// each definition file in the shared tokenizers directory.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "ml/tokenizer/tokenizer.h"

namespace kestrimund::tokenizer {
namespace {

// Every case reads under this root, built from the KESTRIMUND_SHARED_DIR macro set at build time.
// When the directory is absent, each case is skipped rather than failed.
const std::filesystem::path kFixtureDir = std::filesystem::path(KESTRIMUND_SHARED_DIR) / "tokenizers";

// Reads the whole file through the stream buffer and parses it in one call. A parse error from
// nlohmann::json is thrown, and gtest then reports it as a failure of the running test.
nlohmann::json read_json(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream contents;
  contents << file.rdbuf();
  return nlohmann::json::parse(contents.str());
}

// Pairs one tokenizer directory with a texts file at the fixture root and a reference file inside
// that directory. The texts are shared by all tokenizers; the references belong to each one.
struct FixtureCase {
  std::string name;        // directory under the fixture dir
  std::string texts_file;  // texts.json or texts-short.json
  std::string expected_file;
};

// Renders ids as space-separated token strings so a failure shows readable tokens. An id with no
// token is shown as its number in angle brackets, so 7 becomes "<7>".
std::string token_list(const Tokenizer& tokenizer, const std::vector<uint32_t>& ids) {
  std::string out;
  for (uint32_t id : ids) {
    if (!out.empty()) out += ' ';
    out += tokenizer.id_to_token(id).value_or("<" + std::to_string(id) + ">");
  }
  return out;
}

class FixtureTest : public testing::TestWithParam<FixtureCase> {};

TEST_P(FixtureTest, BatchMatchesReferenceEncodings) {
  const FixtureCase& fixture = GetParam();
  if (!std::filesystem::is_directory(kFixtureDir))
    GTEST_SKIP() << "shared tokenizer fixtures not found at " << kFixtureDir;
  const std::filesystem::path dir = kFixtureDir / fixture.name;

  auto loaded = load_tokenizer(dir / "tokenizer.json");
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  const Tokenizer& tokenizer = loaded.value();

  // Texts come from the shared root, while references come from the tokenizer's own directory.
  const std::vector<std::string> texts = read_json(kFixtureDir / fixture.texts_file).get<std::vector<std::string>>();
  const nlohmann::json expected = read_json(dir / fixture.expected_file);
  const auto expected_ids = expected.at("ids").get<std::vector<std::vector<uint32_t>>>();
  const auto expected_mask = expected.at("attention_mask").get<std::vector<std::vector<uint32_t>>>();
  // Keeps the per-row indexing into expected_ids within range.
  ASSERT_EQ(expected_ids.size(), texts.size());

  // Special tokens are added, so the comparison also covers the post-processor's output.
  auto encoded = tokenizer.encode_batch(texts, /*add_special_tokens=*/true);
  ASSERT_TRUE(encoded.ok()) << encoded.error();
  const std::vector<Encoding>& encodings = encoded.value();
  ASSERT_EQ(encodings.size(), texts.size());

  // Every differing row is reported, not just the first, and the final count turns any of them
  // into one clear failure.
  std::size_t mismatches = 0;
  for (std::size_t row = 0; row < texts.size(); ++row) {
    // A row passes only when both ids and attention mask match exactly.
    if (encodings[row].ids == expected_ids[row] && encodings[row].attention_mask == expected_mask[row]) continue;
    ++mismatches;
    // The text is dumped as JSON so control characters and quotes show escaped in the message.
    ADD_FAILURE() << "row " << row << " text " << nlohmann::json(texts[row]).dump() << "\n  expected: "
                  << token_list(tokenizer, expected_ids[row]) << "\n  actual:   " << token_list(tokenizer, encodings[row].ids)
                  << "\n  mask equal: " << (encodings[row].attention_mask == expected_mask[row]);
  }
  EXPECT_EQ(mismatches, 0u);
}

// Runs while the test suite is registered, so the existence check for expected-short.json happens
// when the binary starts. Each name yields a "_full" case, and a "_short" case only when that file
// exists.
std::vector<FixtureCase> all_fixture_cases() {
  const char* names[] = {"bert-base-uncased",
                         "all-minilm-l6-v2",
                         "bert-base-cased",
                         "roberta-base",
                         "t5-small",
                         "gpt2",
                         "roberta-base-resaved",
                         "t5-small-resaved",
                         "bert-base-uncased-trunc16-padlongest",
                         "roberta-base-truncleft20-padfixed24left"};
  std::vector<FixtureCase> cases;
  for (const char* name : names) {
    cases.push_back({name, "texts.json", "expected.json"});
    // Only the files with padding or truncation come with short-batch results.
    if (std::filesystem::exists(kFixtureDir / name / "expected-short.json"))
      cases.push_back({name, "texts-short.json", "expected-short.json"});
  }
  return cases;
}

std::string case_name(const testing::TestParamInfo<FixtureCase>& info) {
  // gtest parameter names may hold only letters, digits and underscores, so every other character
  // becomes '_'. For example, "t5-small" with texts.json becomes "t5_small_full".
  std::string name = info.param.name + (info.param.texts_file == "texts.json" ? "_full" : "_short");
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(SharedFixtures, FixtureTest, testing::ValuesIn(all_fixture_cases()), case_name);

}  // namespace
}  // namespace kestrimund::tokenizer
