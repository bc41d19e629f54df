// Pre-tokenizer and model rules checked on the library's component types.

#include <gtest/gtest.h>

#include "ml/tokenizer/components.h"

namespace kestrimund::tokenizer {
namespace {

// Runs a pre-tokenizer over a single chunk holding the whole text and returns the texts of the
// resulting chunks. at_start tells the pre-tokenizer whether that chunk opens the input, which the
// Metaspace kFirst scheme depends on.
std::vector<std::string> pre_tokenized(const PreTokenizer& pre_tokenizer, const std::string& text, bool at_start = true) {
  std::vector<Chunk> chunks{{text, at_start}};
  pre_tokenize(pre_tokenizer, chunks);
  std::vector<std::string> texts;
  for (const Chunk& chunk : chunks) texts.push_back(chunk.text);
  return texts;
}

struct SplitCase {
  std::string name;
  SplitBehavior behavior;
  bool invert;
  std::vector<std::string> expected;  // for "a-b--c" split on "-"
};
// Lets gtest name a failing case by its name field instead of printing its bytes.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitBehaviorTest : public testing::TestWithParam<SplitCase> {};

// The regex "-+?" is lazy, so like the literal it matches one dash at a time. kContiguous then
// joins the two adjacent dash matches in "a-b--c" into "--".
TEST_P(SplitBehaviorTest, LiteralAndRegexPatternsAgree) {
  const SplitCase& c = GetParam();
  const SplitPreTokenizer literal{Pattern{std::string("-")}, c.behavior, c.invert};
  const SplitPreTokenizer regex{Pattern{Regex::compile("-+?").value()}, c.behavior, c.invert};
  EXPECT_EQ(pre_tokenized(literal, "a-b--c"), c.expected);
  EXPECT_EQ(pre_tokenized(regex, "a-b--c"), c.expected);
}

// With invert set, the text between dashes counts as the match. kRemoved then keeps only the
// dashes, and kMergedWithPrevious joins each dash to the text after it, the same as uninverted
// kMergedWithNext.
INSTANTIATE_TEST_SUITE_P(
    Behaviors, SplitBehaviorTest,
    testing::Values(SplitCase{"Removed", SplitBehavior::kRemoved, false, {"a", "b", "c"}},
                    SplitCase{"Isolated", SplitBehavior::kIsolated, false, {"a", "-", "b", "-", "-", "c"}},
                    SplitCase{"MergedWithPrevious", SplitBehavior::kMergedWithPrevious, false, {"a-", "b-", "-", "c"}},
                    SplitCase{"MergedWithNext", SplitBehavior::kMergedWithNext, false, {"a", "-b", "-", "-c"}},
                    SplitCase{"Contiguous", SplitBehavior::kContiguous, false, {"a", "-", "b", "--", "c"}},
                    SplitCase{"InvertedRemoved", SplitBehavior::kRemoved, true, {"-", "-", "-"}},
                    SplitCase{"InvertedMergedWithPrevious", SplitBehavior::kMergedWithPrevious, true, {"a", "-b", "-", "-c"}}),
    [](const auto& info) { return info.param.name; });

// BertPreTokenizer splits on whitespace and isolates '~', '(' and ')', yet keeps "∨q" whole.
// Whitespace keeps "x_1" and "é" as words, and WhitespaceSplit also splits on the no-break space.
TEST(PreTokenizers, CharacterClassSplitters) {
  EXPECT_EQ(pre_tokenized(BertPreTokenizer{}, " ~p(X)\t∨q "), (std::vector<std::string>{"~", "p", "(", "X", ")", "∨q"}));
  EXPECT_EQ(pre_tokenized(WhitespacePreTokenizer{}, "f(x_1) = é "), (std::vector<std::string>{"f", "(", "x_1", ")", "=", "é"}));
  EXPECT_EQ(pre_tokenized(WhitespaceSplitPreTokenizer{}, " a\u00A0b  c"), (std::vector<std::string>{"a", "b", "c"}));
  // With true each digit stands alone; with false a run of digits stays one piece.
  EXPECT_EQ(pre_tokenized(DigitsPreTokenizer{true}, "x12"), (std::vector<std::string>{"x", "1", "2"}));
  EXPECT_EQ(pre_tokenized(DigitsPreTokenizer{false}, "x12y"), (std::vector<std::string>{"x", "12", "y"}));
  EXPECT_EQ(pre_tokenized(PunctuationPreTokenizer{}, "a,b~"), (std::vector<std::string>{"a", ",", "b", "~"}));
}

// kAlways adds the bar before the first word even when the chunk is not at the start, kFirst only
// when it is, and kNever not at all. In every scheme a space still becomes a bar before the next
// word, and with splitting off the result stays one piece.
TEST(PreTokenizers, MetaspacePrependSchemes) {
  const std::string bar = "\u2581";
  const MetaspacePreTokenizer always{bar, PrependScheme::kAlways, true};
  const MetaspacePreTokenizer first{bar, PrependScheme::kFirst, true};
  const MetaspacePreTokenizer never{bar, PrependScheme::kNever, true};
  const MetaspacePreTokenizer unsplit{bar, PrependScheme::kAlways, false};
  EXPECT_EQ(pre_tokenized(always, "p q", false), (std::vector<std::string>{bar + "p", bar + "q"}));
  EXPECT_EQ(pre_tokenized(first, "p q", true), (std::vector<std::string>{bar + "p", bar + "q"}));
  EXPECT_EQ(pre_tokenized(first, "p q", false), (std::vector<std::string>{"p", bar + "q"}));
  EXPECT_EQ(pre_tokenized(never, "p q"), (std::vector<std::string>{"p", bar + "q"}));
  EXPECT_EQ(pre_tokenized(unsplit, "p q"), (std::vector<std::string>{bar + "p" + bar + "q"}));
}

// Every byte, including spaces and the bytes of multi-byte characters, is mapped to printable
// text. Once add_prefix_space is set, even a single word gains a leading mapped space.
TEST(PreTokenizers, ByteLevelMapsBytesAndAddsPrefixSpace) {
  ByteLevelPreTokenizer byte_level;
  EXPECT_EQ(pre_tokenized(byte_level, "p's ∨\t q"), (std::vector<std::string>{"p", "'s", "\xC4\xA0\xC3\xA2\xC4\xAA\xC2\xA8", "\xC4\x89", "\xC4\xA0q"}));
  byte_level.add_prefix_space = true;
  EXPECT_EQ(pre_tokenized(byte_level, "p"), (std::vector<std::string>{"\xC4\xA0p"}));
}

// The direct scanner must cut exactly where the regex engine does.
TEST(PreTokenizers, Gpt2ScannerAgreesWithTheRegex) {
  // Each text is cut by both the compiled regex and gpt2_words, and the two must agree on the
  // number of words and on every begin and end byte. The texts cover empty input, runs of ASCII
  // and Unicode spaces, contractions in both cases, CRLF, digits and non-ASCII scripts.
  const Regex regex = Regex::compile(kGpt2WordPattern).value();
  const std::vector<std::string> texts = {
      "", " ", "  ", "\t", "a", " a", "  a", "a  ", "a   b", "a \t b", " \u00A0 x", "x\u3000\u3000y", "\u3000 \u00A0",
      "it's", "we're 'll 've 'm 'd 't", "''s", "'x", "' s", "'S", "p(X) ∨ ~q(Y)", "f(123456789) = 42",
      "3.14,-2", "\r\n", "p(a)\r\n", "  p(a)   ∨   q(b)  ", "猫(X) ∨ ~犬(Y)", "Ωmega_1", "😀(X)", "नमस्ते(X)",
      "x1y2", "½ ²", "\u200B∨", "a\u0301b", "$sum(1,2)", "don't'", " 's", "\n\n\nx"};
  for (const std::string& text : texts) {
    const std::vector<ByteRange> expected = regex.find_all(text);
    const std::vector<ByteRange> actual = gpt2_words(text);
    ASSERT_EQ(actual.size(), expected.size()) << text;
    for (std::size_t k = 0; k < expected.size(); ++k) {
      EXPECT_EQ(actual[k].begin, expected[k].begin) << text << " word " << k;
      EXPECT_EQ(actual[k].end, expected[k].end) << text << " word " << k;
    }
  }
}

// -------------------------------------------------------------- normalizers

struct NormalizerCase {
  std::string name;
  Normalizer normalizer;
  std::string input;
  std::string expected;
};
void PrintTo(const NormalizerCase& c, std::ostream* os) { *os << c.name; }

class NormalizerTest : public testing::TestWithParam<NormalizerCase> {};

TEST_P(NormalizerTest, Normalizes) { EXPECT_EQ(normalize(GetParam().normalizer, GetParam().input), GetParam().expected); }

// value() assumes the pattern compiles.
Normalizer replace_regex(const std::string& pattern, const std::string& content) {
  return ReplaceNormalizer{Pattern{Regex::compile(pattern).value()}, content};
}

// The default BertNormalizer turns the tab and the no-break space into spaces, drops the
// zero-width space and the bell character, lowercases, and strips accents. With cleaning switched
// off, the tab and the bell stay.
INSTANTIATE_TEST_SUITE_P(
    Kinds, NormalizerTest,
    testing::Values(
        NormalizerCase{"BertUncased", BertNormalizer{}, "ÄÖÜ\tẞ\u200B\u0007x\u00A0café", "aou ßx cafe"},
        NormalizerCase{"BertCasedKeepsAccents", BertNormalizer{true, true, false, false}, "Ä\nb", "Ä b"},
        NormalizerCase{"BertIsolatesIdeographs", BertNormalizer{}, "猫(X)", " 猫 (x)"},
        NormalizerCase{"BertWithoutCleaning", BertNormalizer{false, false, false, true}, "A\tB\u0007", "a\tb\u0007"},
        NormalizerCase{"Nfkc", UnicodeFormNormalizer{unicode::NormalForm::kNfkc}, "ﬁ ｆ 𝔸", "fi f A"},
        NormalizerCase{"Nfd", UnicodeFormNormalizer{unicode::NormalForm::kNfd}, "é", "e\u0301"},
        NormalizerCase{"Nfc", UnicodeFormNormalizer{unicode::NormalForm::kNfc}, "e\u0301", "é"},
        NormalizerCase{"LowercaseHasNoFinalSigma", LowercaseNormalizer{}, "ẞΟΣ", "ßοσ"},
        NormalizerCase{"StripAccentsOnlyDropsMarks", StripAccentsNormalizer{}, "e\u0301é", "eé"},
        NormalizerCase{"Strip", StripNormalizer{true, true}, " \t a b\u00A0", "a b"},
        NormalizerCase{"StripLeftOnly", StripNormalizer{true, false}, "  a ", "a "},
        NormalizerCase{"ReplaceLiteral", ReplaceNormalizer{Pattern{std::string(" ")}, "\u2581"}, "a b  c", "a\u2581b\u2581\u2581c"},
        NormalizerCase{"ReplaceRegex", replace_regex("\\s+", " "), "a \t\nb", "a b"},
        NormalizerCase{"PrependSkipsEmptyText", PrependNormalizer{"\u2581"}, "", ""},
        NormalizerCase{"SequenceInOrder",
                       NormalizerSequence{{PrependNormalizer{"\u2581"}, ReplaceNormalizer{Pattern{std::string(" ")}, "\u2581"}}},
                       "a b", "\u2581a\u2581b"},
        NormalizerCase{"Nmt", NmtNormalizer{}, "a\u0001\tb\u200Bc", "a b c"}),
    [](const auto& info) { return info.param.name; });

// A malformed charsmap is reported through ok() on the result rather than by throwing.
TEST(Normalizers, MalformedCharsmapsAreRejected) {
  EXPECT_FALSE(decode_precompiled_charsmap("!!!!").ok());
  EXPECT_FALSE(decode_precompiled_charsmap("AAAA").ok()) << "zero-sized trie";
  EXPECT_FALSE(decode_precompiled_charsmap("QAAAAA==").ok()) << "trie larger than the data";
  EXPECT_TRUE(decode_precompiled_charsmap("").ok()) << "an empty map changes nothing";
}

// ------------------------------------------------------------------ models

Vocabulary vocabulary(const std::vector<std::string>& tokens) {
  // Ids are assigned in list order, so each token's id is its index.
  Vocabulary vocab;
  for (uint32_t id = 0; id < tokens.size(); ++id) vocab.add(tokens[id], id);
  return vocab;
}

std::vector<uint32_t> tokenized(const Model& model, std::string_view word) {
  std::vector<uint32_t> ids;
  // tokenize_word returns an optional error; if one is present the test fails, but the ids
  // gathered so far are still returned.
  if (auto error = tokenize_word(model, word, ids)) ADD_FAILURE() << *error;
  return ids;
}

BpeModel small_bpe() {
  BpeModel bpe;
  bpe.vocab = vocabulary({"<unk>", "a", "b", "c", "ab", "abc", "bc", "<0x7E>"});
  // "b c" is listed after "a b": the lower rank wins even though "bc" comes later in the word.
  bpe.merges[uint64_t{1} << 32 | 2] = {0, 4};
  // Each key packs the left and right ids as left << 32 | right and maps to {rank, merged id}.
  // This entry joins b and c into bc at rank 1, and the next joins ab and c into abc at rank 2.
  bpe.merges[uint64_t{2} << 32 | 3] = {1, 6};
  bpe.merges[uint64_t{4} << 32 | 3] = {2, 5};
  return bpe;
}

// In "abc" the rank-0 merge forms ab and then rank 2 forms abc, giving 5. In "cbc" only b+c
// applies, giving c and then bc.
TEST(Models, BpeAppliesMergesByRank) {
  EXPECT_EQ(tokenized(small_bpe(), "abc"), (std::vector<uint32_t>{5}));
  EXPECT_EQ(tokenized(small_bpe(), "cbc"), (std::vector<uint32_t>{3, 6}));
}

TEST(Models, BpeUnknownCharacters) {
  BpeModel bpe = small_bpe();
  // Without unk_token, x and y are dropped and only b (2) remains. With it set, each unknown
  // character becomes 0, and fuse_unk merges adjacent unknowns into one. With byte_fallback, '~'
  // maps to the <0x7E> token (7) instead of unknown.
  EXPECT_EQ(tokenized(bpe, "xyb"), (std::vector<uint32_t>{2})) << "without unk_token unknown characters vanish";
  bpe.unk_token = "<unk>";
  EXPECT_EQ(tokenized(bpe, "xyab"), (std::vector<uint32_t>{0, 0, 4}));
  bpe.fuse_unk = true;
  EXPECT_EQ(tokenized(bpe, "xyab"), (std::vector<uint32_t>{0, 4}));
  bpe.byte_fallback = true;
  EXPECT_EQ(tokenized(bpe, "~ab"), (std::vector<uint32_t>{7, 4}));
}

TEST(Models, UnigramPicksTheBestScoringSegmentation) {
  UnigramModel unigram;
  unigram.vocab = vocabulary({"<unk>", "a", "b", "c", "ab", "abc"});
  unigram.scores = {0.0, -1.0, -1.0, -1.0, -1.5, -5.0};
  unigram.min_score = -5.0;
  unigram.max_token_bytes = 3;
  unigram.unk_id = 0;
  // Summed scores are -3 for a,b,c, -2.5 for ab,c and -5 for abc, so ab,c wins. Raising abc to -2
  // below makes it the best.
  EXPECT_EQ(tokenized(unigram, "abc"), (std::vector<uint32_t>{4, 3}));
  EXPECT_EQ(tokenized(unigram, "xyab"), (std::vector<uint32_t>{0, 4})) << "neighbouring unknowns fuse";
  unigram.scores[5] = -2.0;
  EXPECT_EQ(tokenized(unigram, "abc"), (std::vector<uint32_t>{5}));
}

TEST(Models, WordPieceFallsBackToUnknownForTheWholeWord) {
  WordPieceModel model;
  model.vocab = vocabulary({"[UNK]", "p", "##q", "pq"});
  model.max_input_chars_per_word = 3;
  // The continuation index is built from the vocabulary filled in just above.
  build_continuation_index(model);
  // "pqq" becomes pq (3) followed by the ##q continuation (2). "pqx" has no piece covering x, so
  // the whole word becomes [UNK] (0).
  EXPECT_EQ(tokenized(model, "pqq"), (std::vector<uint32_t>{3, 2}));
  EXPECT_EQ(tokenized(model, "pqx"), (std::vector<uint32_t>{0}));
  EXPECT_EQ(tokenized(model, "pqqq"), (std::vector<uint32_t>{0})) << "longer than max_input_chars_per_word";
}

}  // namespace
}  // namespace kestrimund::tokenizer
