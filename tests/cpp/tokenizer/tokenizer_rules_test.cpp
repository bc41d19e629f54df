// Focused checks of the encoding rules, on small hand-written definitions.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ml/tokenizer/tokenizer.h"

namespace kestrimund::tokenizer {
namespace {

using nlohmann::json;
using Ids = std::vector<uint32_t>;

// Builds an added_tokens entry marked special, with stripping, single-word matching and
// normalization all off.
json special_token(uint32_t id, const std::string& content) {
  return {{"id", id},          {"content", content}, {"single_word", false}, {"lstrip", false},
          {"rstrip", false},   {"normalized", false}, {"special", true}};
}

// A small BERT-style definition: [CLS] 2, [SEP] 3, words p q a b x y.
json bert_definition() {
  // Truncation and padding start as null so each test turns one on by overwriting that key. "##x"
  // exists only as a continuation piece, so a word such as "xx" needs two pieces, x then ##x (12,
  // 14).
  return {
      {"version", "1.0"},
      {"truncation", nullptr},
      {"padding", nullptr},
      {"added_tokens", json::array({special_token(0, "[PAD]"), special_token(1, "[UNK]"), special_token(2, "[CLS]"),
                                    special_token(3, "[SEP]"), special_token(4, "[MASK]")})},
      {"normalizer", {{"type", "BertNormalizer"}, {"clean_text", true}, {"handle_chinese_chars", true},
                      {"strip_accents", nullptr}, {"lowercase", true}}},
      {"pre_tokenizer", {{"type", "BertPreTokenizer"}}},
      {"post_processor", {{"type", "BertProcessing"}, {"cls", {"[CLS]", 2}}, {"sep", {"[SEP]", 3}}}},
      {"decoder", {{"type", "WordPiece"}, {"prefix", "##"}, {"cleanup", true}}},
      {"model", {{"type", "WordPiece"}, {"unk_token", "[UNK]"}, {"continuing_subword_prefix", "##"},
                 {"max_input_chars_per_word", 100},
                 {"vocab", {{"[PAD]", 0}, {"[UNK]", 1}, {"[CLS]", 2}, {"[SEP]", 3}, {"[MASK]", 4}, {"p", 5}, {"q", 6},
                            {"a", 7}, {"b", 8}, {"(", 9}, {")", 10}, {",", 11}, {"x", 12}, {"y", 13}, {"##x", 14}}}}},
  };
}

// Serialises the JSON to text so the same parse_tokenizer_json path used for files is exercised. A
// load error is thrown, and gtest turns it into a failure of the calling test.
Tokenizer make_tokenizer(const json& definition) {
  auto result = parse_tokenizer_json(definition.dump());
  if (!result.ok()) throw std::runtime_error(result.error());
  return std::move(result).value();
}

// Always adds special tokens. When masks is given, each text's mask is appended to it in the same
// order as the returned ids.
std::vector<Ids> encode_ids(const Tokenizer& tokenizer, const std::vector<std::string>& texts, std::vector<Ids>* masks = nullptr) {
  auto encoded = tokenizer.encode_batch(texts, true);
  if (!encoded.ok()) throw std::runtime_error(encoded.error());
  std::vector<Ids> ids;
  for (const Encoding& encoding : encoded.value()) {
    ids.push_back(encoding.ids);
    if (masks != nullptr) masks->push_back(encoding.attention_mask);
  }
  return ids;
}

// ----------------------------------------------------------------- padding

struct PaddingCase {
  std::string name;
  // Replaces the definition's "padding" value as it stands.
  json padding;
  std::vector<Ids> expected_ids;
  std::vector<Ids> expected_masks;
};

// Lets gtest print the case name instead of the raw bytes of the struct.
void PrintTo(const PaddingCase& c, std::ostream* os) { *os << c.name; }

class PaddingTest : public testing::TestWithParam<PaddingCase> {};

TEST_P(PaddingTest, PadsTheBatch) {
  json definition = bert_definition();
  definition["padding"] = GetParam().padding;
  // Filled by encode_ids in text order, so masks[0] belongs to "p(a)".
  std::vector<Ids> masks;
  // "p(a)" is 6 tokens with [CLS]/[SEP], "p" is 3.
  EXPECT_EQ(encode_ids(make_tokenizer(definition), {"p(a)", "p"}, &masks), GetParam().expected_ids);
  EXPECT_EQ(masks, GetParam().expected_masks);
}

// pad_token stays "[PAD]" while pad_id varies. The left case passes 4, the id of [MASK], so its
// expected ids show that the configured id is written, not the id looked up from the token.
json padding(json strategy, const std::string& direction, json multiple, uint32_t pad_id) {
  return {{"strategy", std::move(strategy)}, {"direction", direction}, {"pad_to_multiple_of", std::move(multiple)},
          {"pad_id", pad_id}, {"pad_type_id", 0}, {"pad_token", "[PAD]"}};
}

// The two texts have lengths 6 and 3. BatchLongest gives 6: a multiple of 8 rounds it up to 8,
// while a multiple of 3 leaves it at 6. Fixed 7 on the left adds 1 and 4 pads in front. Fixed 4
// pads only the short text and leaves the 6-token text whole. Fixed 5 with a multiple of 4 rounds
// up to 8.
INSTANTIATE_TEST_SUITE_P(
    Rules, PaddingTest,
    testing::Values(
        PaddingCase{"LongestRoundedUpToMultipleOf8", padding("BatchLongest", "Right", 8, 0),
                    {{2, 5, 9, 7, 10, 3, 0, 0}, {2, 5, 3, 0, 0, 0, 0, 0}},
                    {{1, 1, 1, 1, 1, 1, 0, 0}, {1, 1, 1, 0, 0, 0, 0, 0}}},
        PaddingCase{"LongestAlreadyAMultiple", padding("BatchLongest", "Right", 3, 0),
                    {{2, 5, 9, 7, 10, 3}, {2, 5, 3, 0, 0, 0}},
                    {{1, 1, 1, 1, 1, 1}, {1, 1, 1, 0, 0, 0}}},
        PaddingCase{"FixedOnTheLeftWithOwnPadId", padding({{"Fixed", 7}}, "Left", nullptr, 4),
                    {{4, 2, 5, 9, 7, 10, 3}, {4, 4, 4, 4, 2, 5, 3}},
                    {{0, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 1, 1, 1}}},
        PaddingCase{"FixedShorterThanTextNeverCuts", padding({{"Fixed", 4}}, "Right", nullptr, 0),
                    {{2, 5, 9, 7, 10, 3}, {2, 5, 3, 0}},
                    {{1, 1, 1, 1, 1, 1}, {1, 1, 1, 0}}},
        PaddingCase{"FixedRoundedUpToMultiple", padding({{"Fixed", 5}}, "Right", 4, 0),
                    {{2, 5, 9, 7, 10, 3, 0, 0}, {2, 5, 3, 0, 0, 0, 0, 0}},
                    {{1, 1, 1, 1, 1, 1, 0, 0}, {1, 1, 1, 0, 0, 0, 0, 0}}}),
    [](const auto& info) { return info.param.name; });

// -------------------------------------------------------------- truncation

struct TruncationCase {
  std::string name;
  json truncation;
  // This is the one input every case encodes: six words, which become 8 ids with [CLS] and [SEP].
  Ids expected;  // for "p q a b x y"
};

void PrintTo(const TruncationCase& c, std::ostream* os) { *os << c.name; }

class TruncationTest : public testing::TestWithParam<TruncationCase> {};

// The limit counts [CLS] and [SEP], so max_length 5 leaves room for only three words.
TEST_P(TruncationTest, CutsWithinMaxLengthCountingSpecialTokens) {
  json definition = bert_definition();
  definition["truncation"] = GetParam().truncation;
  EXPECT_EQ(encode_ids(make_tokenizer(definition), {"p q a b x y"}), std::vector<Ids>{GetParam().expected});
}

// Builds the "truncation" object; direction and strategy are passed as the strings the definition
// uses.
json truncation(const std::string& direction, std::size_t max_length, const std::string& strategy, std::size_t stride) {
  return {{"direction", direction}, {"max_length", max_length}, {"strategy", strategy}, {"stride", stride}};
}

// With max_length 5, Right keeps p q a (5, 6, 7) and Left keeps b x y (8, 12, 13); stride 2 is
// accepted there because it is below the room of 3. Max 6 keeps four words. Max 8 fits all six
// words untouched. Max 1 leaves no room, and the result still holds both special tokens (2, 3).
INSTANTIATE_TEST_SUITE_P(
    Rules, TruncationTest,
    testing::Values(TruncationCase{"RightKeepsTheStart", truncation("Right", 5, "LongestFirst", 0), {2, 5, 6, 7, 3}},
                    TruncationCase{"LeftWithStrideKeepsTheEnd", truncation("Left", 5, "OnlyFirst", 2), {2, 8, 12, 13, 3}},
                    TruncationCase{"OnlyFirstRight", truncation("Right", 6, "OnlyFirst", 1), {2, 5, 6, 7, 8, 3}},
                    TruncationCase{"LongEnoughIsUntouched", truncation("Right", 8, "LongestFirst", 0),
                                   {2, 5, 6, 7, 8, 12, 13, 3}},
                    TruncationCase{"NoRoomLeavesOnlySpecialTokens", truncation("Right", 1, "LongestFirst", 0), {2, 3}}),
    [](const auto& info) { return info.param.name; });

// Room is 5 − 2 = 3 and the stride is 3, so the long text fails. The error must name "text 1", the
// second text, which means the short text "p" before it is encoded without error and the message
// carries the index of the text that fails.
TEST(TruncationErrors, StrideNotBelowTheRoomLeftIsAnError) {
  json definition = bert_definition();
  definition["truncation"] = truncation("Left", 5, "LongestFirst", 3);
  auto encoded = make_tokenizer(definition).encode_batch({"p", "p q a b x y"}, true);
  ASSERT_FALSE(encoded.ok());
  EXPECT_NE(encoded.error().find("text 1"), std::string::npos) << encoded.error();
  EXPECT_NE(encoded.error().find("stride"), std::string::npos) << encoded.error();
}

// ------------------------------------------------------------ added tokens

// A WordLevel model behind a Metaspace pre-tokenizer, so that blanks show up
// as "▁" tokens and the effect of lstrip/rstrip is visible in the ids.
json metaspace_definition(json added_token, json normalizer) {
  // prepend_scheme "never" keeps a leading "▁" off the first word. A null post_processor adds no
  // special tokens. "<m>" sits in the vocab under the same id 4 that the added() entries use.
  return {
      {"added_tokens", json::array({std::move(added_token)})},
      {"normalizer", std::move(normalizer)},
      {"pre_tokenizer", {{"type", "Metaspace"}, {"replacement", "\u2581"}, {"prepend_scheme", "never"}, {"split", true}}},
      {"post_processor", nullptr},
      {"model", {{"type", "WordLevel"}, {"unk_token", "<unk>"},
                 {"vocab", {{"<unk>", 0}, {"a", 1}, {"\u2581a", 2}, {"\u2581", 3}, {"<m>", 4}, {"b", 5}, {"\u2581b", 6}}}}},
  };
}

// The id is always 4 and the token is not special. Callers change the id afterwards when they need
// another one.
json added(const std::string& content, bool lstrip, bool rstrip, bool single_word, bool normalized) {
  return {{"id", 4},           {"content", content},       {"single_word", single_word}, {"lstrip", lstrip},
          {"rstrip", rstrip},  {"normalized", normalized}, {"special", false}};
}

struct AddedTokenCase {
  std::string name;
  json token;
  json normalizer;
  std::string text;
  Ids expected;
};

void PrintTo(const AddedTokenCase& c, std::ostream* os) { *os << c.name; }

class AddedTokenTest : public testing::TestWithParam<AddedTokenCase> {};

// The token counts as found only where its id 4 appears. Anything else becomes Metaspace pieces
// looked up whole in the WordLevel vocab.
TEST_P(AddedTokenTest, IsMatchedBeforeTheModel) {
  const AddedTokenCase& c = GetParam();
  EXPECT_EQ(encode_ids(make_tokenizer(metaspace_definition(c.token, c.normalizer)), {c.text}), std::vector<Ids>{c.expected});
}

// Used so that text and token differ only in case.
const json kLowercase = {{"type", "Lowercase"}};

// In "a <m> b", the text "a " splits into a and ▁ (1, 3) and " b" becomes ▁b (6). lstrip swallows
// every blank before the token, so "b" loses its ▁ marker only where rstrip or the text leaves no
// blank. Inside "a<m>b", single_word rejects the match, and the whole piece is unknown (0). In the
// last case the raw "<M>" is never found in "a <m> b", so "▁<m>" reaches the model and comes out
// unknown.
INSTANTIATE_TEST_SUITE_P(
    Rules, AddedTokenTest,
    testing::Values(
        AddedTokenCase{"Plain", added("<m>", false, false, false, false), nullptr, "a <m> b", {1, 3, 4, 6}},
        AddedTokenCase{"LstripTakesTheBlankBefore", added("<m>", true, false, false, false), nullptr, "a <m> b", {1, 4, 6}},
        AddedTokenCase{"LstripTakesEveryBlankBefore", added("<m>", true, false, false, false), nullptr, "a \t <m>b", {1, 4, 5}},
        AddedTokenCase{"RstripTakesTheBlankAfter", added("<m>", false, true, false, false), nullptr, "a <m> b", {1, 3, 4, 5}},
        AddedTokenCase{"SingleWordAlone", added("<m>", false, false, true, false), nullptr, "a <m> b", {1, 3, 4, 6}},
        AddedTokenCase{"SingleWordInsideAWordIsNotMatched", added("<m>", false, false, true, false), nullptr, "a<m>b", {0}},
        AddedTokenCase{"NormalizedMatchesTheNormalizedText", added("<M>", false, false, false, true), kLowercase, "a <M> b",
                       {1, 3, 4, 6}},
        AddedTokenCase{"RawIsMatchedBeforeNormalizing", added("<M>", false, false, false, false), kLowercase, "a <M> b",
                       {1, 3, 4, 6}},
        AddedTokenCase{"RawDoesNotMatchNormalizedForm", added("<M>", false, false, false, false), kLowercase, "a <m> b",
                       {1, 0, 6}}),
    [](const auto& info) { return info.param.name; });

// Both "<m>" and "<m>>" match at offset 1, and the longer one takes it (7). The trailing "<m>"
// alone still matches (4). The vocab entry is added too, so the model also knows id 7.
TEST(AddedTokens, LongestMatchWins) {
  json definition = metaspace_definition(added("<m>", false, false, false, false), nullptr);
  json longer = added("<m>>", false, false, false, false);
  longer["id"] = 7;
  definition["added_tokens"].push_back(longer);
  definition["model"]["vocab"]["<m>>"] = 7;
  EXPECT_EQ(encode_ids(make_tokenizer(definition), {"a<m>>b<m>"}), (std::vector<Ids>{{1, 7, 5, 4}}));
}

// With "first", only the opening piece of the whole text gets "▁". After a leading added token,
// "a" stays bare (1). When the added token is in the middle, as in "b<m>a", only b is marked (6),
// and a stays bare (1).
TEST(AddedTokens, MetaspaceFirstPrependsOnlyAtTheStartOfTheText) {
  json definition = metaspace_definition(added("<m>", false, false, false, false), nullptr);
  definition["pre_tokenizer"]["prepend_scheme"] = "first";
  EXPECT_EQ(encode_ids(make_tokenizer(definition), {"a b", "<m>a b", "b<m>a"}),
            (std::vector<Ids>{{2, 6}, {4, 1, 6}, {6, 4, 1}}));
}

// ------------------------------------------------------------------ errors

struct LoadErrorCase {
  std::string name;
  // JSON pointer to the spot in bert_definition() that the case overwrites.
  json::json_pointer where;
  json value;
  std::string expected_message;
};

void PrintTo(const LoadErrorCase& c, std::ostream* os) { *os << c.name; }

class LoadErrorTest : public testing::TestWithParam<LoadErrorCase> {};

// Checks the error by substring, so the message may carry extra context around the expected words.
TEST_P(LoadErrorTest, NamesTheProblem) {
  json definition = bert_definition();
  definition[GetParam().where] = GetParam().value;
  auto result = parse_tokenizer_json(definition.dump());
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().find(GetParam().expected_message), std::string::npos) << result.error();
}

// Each stage's unknown type is caught, including one nested second inside a Sequence. The Model
// case changes only "/model/type". The last case replaces the model with an object that has no
// "type" key at all.
INSTANTIATE_TEST_SUITE_P(
    Rules, LoadErrorTest,
    testing::Values(
        LoadErrorCase{"Normalizer", json::json_pointer("/normalizer"), {{"type", "Foo"}}, "unsupported normalizer type: Foo"},
        LoadErrorCase{"NestedNormalizer", json::json_pointer("/normalizer"),
                      {{"type", "Sequence"}, {"normalizers", json::array({{{"type", "NFC"}}, {{"type", "Foo"}}})}},
                      "unsupported normalizer type: Foo"},
        LoadErrorCase{"PreTokenizer", json::json_pointer("/pre_tokenizer"), {{"type", "Bar"}},
                      "unsupported pre_tokenizer type: Bar"},
        LoadErrorCase{"Model", json::json_pointer("/model/type"), "Baz", "unsupported model type: Baz"},
        LoadErrorCase{"PostProcessor", json::json_pointer("/post_processor"), {{"type", "Qux"}},
                      "unsupported post_processor type: Qux"},
        LoadErrorCase{"Decoder", json::json_pointer("/decoder"), {{"type", "Quux"}}, "unsupported decoder type: Quux"},
        LoadErrorCase{"SplitBehavior", json::json_pointer("/pre_tokenizer"),
                      {{"type", "Split"}, {"pattern", {{"String", "-"}}}, {"behavior", "Sideways"}},
                      "unsupported split behavior: Sideways"},
        LoadErrorCase{"BadRegex", json::json_pointer("/pre_tokenizer"),
                      {{"type", "Split"}, {"pattern", {{"Regex", "(unclosed"}}}, {"behavior", "Isolated"}},
                      "invalid regex pattern"},
        LoadErrorCase{"PaddingStrategy", json::json_pointer("/padding"), padding("Shortest", "Right", nullptr, 0),
                      "unsupported padding strategy"},
        LoadErrorCase{"UnrecognisableModel", json::json_pointer("/model"), json::object({{"foo", 1}}),
                      "match no known model"}),
    [](const auto& info) { return info.param.name; });

// The path in the message lets a user see which file failed to open.
TEST(LoadErrors, MissingFileNamesThePath) {
  auto result = load_tokenizer("/nonexistent/dir/tokenizer.json");
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().find("cannot open"), std::string::npos) << result.error();
  EXPECT_NE(result.error().find("/nonexistent/dir/tokenizer.json"), std::string::npos) << result.error();
}

// A JSON text cut off after a key must fail as invalid JSON, not as a missing field.
TEST(LoadErrors, NotJson) {
  auto result = parse_tokenizer_json("{\"model\": ");
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().find("not valid JSON"), std::string::npos) << result.error();
}

TEST(EncodeErrors, InvalidUtf8NamesTheText) {
  const Tokenizer tokenizer = make_tokenizer(bert_definition());
  // The inputs are a lone 0xFF byte, a truncated two-byte sequence, a bad continuation byte, an
  // encoded UTF-16 surrogate, and an overlong form.
  for (const std::string bad : {"\xff", "p\xC3", "\xE2\x28\xA1", "\xED\xA0\x80", "\xC0\xAF"}) {
    auto encoded = tokenizer.encode_batch({"p(a)", bad}, true);
    ASSERT_FALSE(encoded.ok());
    // rfind at position 0 is a prefix test, so the message must start with the index of the bad
    // text.
    EXPECT_EQ(encoded.error().rfind("text 1:", 0), 0u) << encoded.error();
  }
}

// ------------------------------------------------------------ batches

TEST(Batches, ThreadedBatchEqualsSingleThreaded) {
  // Padding to a multiple of 8 makes the batch length depend on all texts, so the threaded run
  // must also agree on one common length.
  json definition = bert_definition();
  definition["padding"] = padding("BatchLongest", "Right", 8, 0);
  const Tokenizer tokenizer = make_tokenizer(definition);
  std::vector<std::string> texts;
  for (int i = 0; i < 1500; ++i) {
    std::string text = "p(";
    // i % 13 gives 0 to 12 pieces, alternating "xx," (x, ##x) and "a,". Every seventh text ends in
    // a multi-byte character.
    for (int k = 0; k < i % 13; ++k) text += k % 2 ? "a," : "xx,";
    texts.push_back(text + (i % 7 == 0 ? "⊥)" : "b)"));
  }
  // One thread against four threads with at least 100 texts each, so the 1500 texts are split into
  // chunks in the threaded run.
  auto single = tokenizer.encode_batch(texts, true, BatchOptions{.max_threads = 1, .min_texts_per_thread = 1});
  auto threaded = tokenizer.encode_batch(texts, true, BatchOptions{.max_threads = 4, .min_texts_per_thread = 100});
  ASSERT_TRUE(single.ok() && threaded.ok());
  ASSERT_EQ(single.value().size(), threaded.value().size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(single.value()[i].ids, threaded.value()[i].ids) << i;
    EXPECT_EQ(single.value()[i].attention_mask, threaded.value()[i].attention_mask) << i;
  }
}

// With special tokens off and padding null, "p(x)" is just p ( x ) as 5, 9, 12, 10, and the empty
// text gives no ids.
TEST(Batches, WithoutSpecialTokensTheTextStaysBare) {
  auto encoded = make_tokenizer(bert_definition()).encode_batch({"p(x)", ""}, false);
  ASSERT_TRUE(encoded.ok());
  EXPECT_EQ(encoded.value()[0].ids, (Ids{5, 9, 12, 10}));
  EXPECT_TRUE(encoded.value()[1].ids.empty());
}

}  // namespace
}  // namespace kestrimund::tokenizer
