#pragma once

// The building blocks a tokenizer.json definition is made of. Each component
// kind is a std::variant over plain value types; the free functions below run
// them. Everything here is internal to the tokenizer library.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "ml/tokenizer/regex.h"
#include "ml/tokenizer/unicode.h"

namespace kestrimund::tokenizer {

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// Token text to id, with heterogeneous lookup so string_views need no copy.
class Vocabulary {
 public:
  void add(std::string token, uint32_t id);
  std::optional<uint32_t> find(std::string_view token) const {
    const auto it = ids_.find(token);
    if (it == ids_.end()) return std::nullopt;
    return it->second;
  }
  const std::string* token(uint32_t id) const {
    return id < tokens_.size() && tokens_[id].has_value() ? &*tokens_[id] : nullptr;
  }
  std::size_t size() const { return ids_.size(); }
  const auto& entries() const { return ids_; }

 private:
  std::unordered_map<std::string, uint32_t, StringHash, std::equal_to<>> ids_;
  std::vector<std::optional<std::string>> tokens_;
};

// A literal or a regex, as "pattern": {"String": ...} / {"Regex": ...}.
struct Pattern {
  std::variant<std::string, Regex> matcher;
};
std::vector<ByteRange> find_pattern(const Pattern& pattern, std::string_view text);

// ---------------------------------------------------------------- normalizers

struct BertNormalizer {
  bool clean_text = true;
  bool handle_chinese_chars = true;
  bool strip_accents = true;  // already resolved: null in the file follows lowercase
  bool lowercase = true;
};
struct UnicodeFormNormalizer {
  unicode::NormalForm form = unicode::NormalForm::kNfc;
};
struct LowercaseNormalizer {};
struct StripAccentsNormalizer {};
struct StripNormalizer {
  bool left = true;
  bool right = true;
};
struct ReplaceNormalizer {
  Pattern pattern;
  std::string content;
};
struct PrependNormalizer {
  std::string prefix;
};
struct NmtNormalizer {};
struct ByteLevelNormalizer {};

// The "precompiled_charsmap" of Unigram models: a darts-clone double-array trie
// over UTF-8 byte strings whose leaves index into a blob of NUL-terminated
// replacement strings.
struct PrecompiledCharsmap {
  std::vector<uint32_t> trie_units;
  std::string replacements;
};
struct PrecompiledNormalizer {
  std::shared_ptr<const PrecompiledCharsmap> charsmap;  // null: the map was empty, nothing changes
};
TokenizerResult<PrecompiledNormalizer> decode_precompiled_charsmap(std::string_view base64_text);
// The replacement for the shortest key that prefixes `chunk`, if any.
std::optional<std::string_view> precompiled_replacement(const PrecompiledCharsmap& charsmap, std::string_view chunk);

struct NormalizerSequence;
using Normalizer = std::variant<BertNormalizer, UnicodeFormNormalizer, LowercaseNormalizer, StripAccentsNormalizer,
                                StripNormalizer, ReplaceNormalizer, PrependNormalizer, NmtNormalizer,
                                ByteLevelNormalizer, PrecompiledNormalizer, NormalizerSequence>;
struct NormalizerSequence {
  std::vector<Normalizer> steps;
};

std::string normalize(const Normalizer& normalizer, std::string_view text);

// ------------------------------------------------------------- pre-tokenizers

enum class SplitBehavior { kRemoved, kIsolated, kMergedWithPrevious, kMergedWithNext, kContiguous };
enum class PrependScheme { kAlways, kFirst, kNever };

struct BertPreTokenizer {};
struct WhitespacePreTokenizer {};
struct WhitespaceSplitPreTokenizer {};
struct PunctuationPreTokenizer {
  SplitBehavior behavior = SplitBehavior::kIsolated;
};
struct DigitsPreTokenizer {
  bool individual_digits = false;
};
struct CharDelimiterSplitPreTokenizer {
  char32_t delimiter = ' ';
};
struct SplitPreTokenizer {
  Pattern pattern;
  SplitBehavior behavior = SplitBehavior::kRemoved;
  bool invert = false;
};
struct ByteLevelPreTokenizer {
  bool add_prefix_space = false;
  bool use_regex = true;  // split with the GPT-2 word pattern first
};
struct MetaspacePreTokenizer {
  std::string replacement = "\xE2\x96\x81";
  PrependScheme prepend_scheme = PrependScheme::kAlways;
  bool split = true;
};

struct PreTokenizerSequence;
using PreTokenizer = std::variant<BertPreTokenizer, WhitespacePreTokenizer, WhitespaceSplitPreTokenizer,
                                  PunctuationPreTokenizer, DigitsPreTokenizer, CharDelimiterSplitPreTokenizer,
                                  SplitPreTokenizer, ByteLevelPreTokenizer, MetaspacePreTokenizer,
                                  PreTokenizerSequence>;
struct PreTokenizerSequence {
  std::vector<PreTokenizer> steps;
};

// A stretch of normalized text on its way to the model. `at_sequence_start`
// marks the stretch that begins the input text (Metaspace's "first" scheme
// prepends only there).
struct Chunk {
  std::string text;
  bool at_sequence_start = false;
};

inline bool is_bert_punctuation(char32_t c) { return unicode::is_ascii_punctuation(c) || unicode::is_punctuation(c); }

// Calls `visit` with each word BertPreTokenizer makes of `text` (blanks
// removed, punctuation isolated), without copying; stops when `visit`
// returns false.
template <typename Visit>
bool for_each_bert_word(std::string_view text, Visit&& visit) {
  std::size_t word_begin = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    char32_t c = byte;
    if (byte >= 0x80) c = unicode::decode_at(text, i, length);
    if (unicode::is_whitespace(c)) {
      if (word_begin < i && !visit(text.substr(word_begin, i - word_begin))) return false;
      word_begin = i + length;
    } else if (is_bert_punctuation(c)) {
      if (word_begin < i && !visit(text.substr(word_begin, i - word_begin))) return false;
      if (!visit(text.substr(i, length))) return false;
      word_begin = i + length;
    }
    i += length;
  }
  if (word_begin < text.size()) return visit(text.substr(word_begin));
  return true;
}

// Replaces `chunks` by their pre-tokenized parts; empty parts are dropped.
void pre_tokenize(const PreTokenizer& pre_tokenizer, std::vector<Chunk>& chunks);

// The GPT-2 word pattern, and a direct scanner that finds the same matches
// several times faster than the regex engine.
extern const char* const kGpt2WordPattern;
std::vector<ByteRange> gpt2_words(std::string_view text);

// GPT-2's reversible byte-to-character mapping: every byte of `text` becomes
// one printable character.
std::string byte_level_encode(std::string_view text);

// ---------------------------------------------------------------------- models

struct WordPieceModel {
  Vocabulary vocab;
  // Tokens that start with the continuing-subword prefix, keyed without it,
  // so that continuation lookups need no string building.
  Vocabulary continuations;
  std::size_t longest_token_bytes = 0;
  std::string unk_token = "[UNK]";
  std::string continuing_subword_prefix = "##";
  std::size_t max_input_chars_per_word = 100;
};

struct BpeMerge {
  uint32_t rank = 0;
  uint32_t merged_id = 0;
};
struct BpeModel {
  Vocabulary vocab;
  std::unordered_map<uint64_t, BpeMerge> merges;  // key: left id << 32 | right id
  std::optional<std::string> unk_token;
  std::optional<std::string> continuing_subword_prefix;
  std::optional<std::string> end_of_word_suffix;
  bool byte_fallback = false;
  bool fuse_unk = false;
  bool ignore_merges = false;
};

struct UnigramModel {
  Vocabulary vocab;
  std::vector<double> scores;  // by id
  std::optional<uint32_t> unk_id;
  bool byte_fallback = false;
  bool fuse_unk = true;
  double min_score = 0.0;
  std::size_t max_token_bytes = 0;
};

struct WordLevelModel {
  Vocabulary vocab;
  std::string unk_token = "<unk>";
};

using Model = std::variant<WordPieceModel, BpeModel, UnigramModel, WordLevelModel>;

const Vocabulary& model_vocabulary(const Model& model);

// Fills the lookup tables WordPiece derives from its vocabulary and prefix.
void build_continuation_index(WordPieceModel& model);

// Remembers the ids of words already run through a BPE or Unigram model.
// Owned by one worker for the length of one batch, so it needs no locking.
class WordCache {
 public:
  const std::vector<uint32_t>* find(std::string_view word) const {
    const auto it = entries_.find(word);
    return it == entries_.end() ? nullptr : &it->second;
  }
  void insert(std::string_view word, std::vector<uint32_t> ids) {
    // Bounded so that a batch of distinct words cannot grow it without limit.
    if (entries_.size() >= kMaxEntries) entries_.clear();
    entries_.emplace(std::string(word), std::move(ids));
  }

 private:
  static constexpr std::size_t kMaxEntries = 50'000;
  std::unordered_map<std::string, std::vector<uint32_t>, StringHash, std::equal_to<>> entries_;
};

// Appends the ids for one pre-tokenized word; returns an error text on failure.
std::optional<std::string> tokenize_word(const Model& model, std::string_view word, std::vector<uint32_t>& ids,
                                         WordCache* cache = nullptr);

// ------------------------------------------------------------ post-processors

struct TemplateItem {
  // Either a sequence slot (0 for $A, 1 for $B) or a special token name.
  std::optional<int> sequence;
  std::string special_token;
  uint32_t type_id = 0;
};
struct TemplateProcessor {
  std::vector<TemplateItem> single;
  std::vector<TemplateItem> pair;
  std::unordered_map<std::string, std::vector<uint32_t>> special_tokens;
};
struct BertProcessor {
  uint32_t cls_id = 101;
  uint32_t sep_id = 102;
};
struct RobertaProcessor {
  uint32_t cls_id = 0;
  uint32_t sep_id = 2;
};
struct ByteLevelProcessor {};

struct PostProcessorSequence;
using PostProcessor = std::variant<TemplateProcessor, BertProcessor, RobertaProcessor, ByteLevelProcessor,
                                   PostProcessorSequence>;
struct PostProcessorSequence {
  std::vector<PostProcessor> steps;
};

// Special tokens the processor adds around one sequence.
std::size_t added_token_count(const PostProcessor& processor);
// Wraps the ids of one sequence in the processor's special tokens.
std::vector<uint32_t> wrap_with_special_tokens(const PostProcessor& processor, std::vector<uint32_t> ids);

// ------------------------------------------------------------- added tokens

struct AddedToken {
  std::string content;
  uint32_t id = 0;
  bool special = false;
  bool single_word = false;
  bool lstrip = false;
  bool rstrip = false;
  bool normalized = false;
};

// A span of text that either is an added token (`id` set) or still needs the
// normal pipeline.
struct TextSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::optional<uint32_t> id;
};

// Leftmost-longest matcher over added-token strings.
class AddedTokenMatcher {
 public:
  AddedTokenMatcher() = default;
  // `patterns[i]` is what is looked for in the text for `tokens[i]`.
  AddedTokenMatcher(std::vector<AddedToken> tokens, std::vector<std::string> patterns);
  bool empty() const { return patterns_.empty(); }
  // Cuts `text` into spans covering it, honouring single_word, lstrip and
  // rstrip.
  void split(std::string_view text, std::vector<TextSpan>& spans) const;

 private:
  std::vector<AddedToken> tokens_;
  std::vector<std::string> patterns_;
  std::vector<std::vector<uint32_t>> by_first_byte_;  // pattern indexes, longest first
};

// ----------------------------------------------------- truncation, padding

enum class Direction { kLeft, kRight };
enum class TruncationStrategy { kLongestFirst, kOnlyFirst, kOnlySecond };

struct TruncationSettings {
  std::size_t max_length = 512;
  std::size_t stride = 0;
  TruncationStrategy strategy = TruncationStrategy::kLongestFirst;
  Direction direction = Direction::kRight;
};

struct PaddingSettings {
  std::optional<std::size_t> fixed_length;  // unset: pad to the batch's longest
  Direction direction = Direction::kRight;
  std::optional<std::size_t> pad_to_multiple_of;
  uint32_t pad_id = 0;
  uint32_t pad_type_id = 0;
  std::string pad_token = "[PAD]";
};

}  // namespace kestrimund::tokenizer
