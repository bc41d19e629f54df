// Reading tokenizer.json into a TokenizerDefinition.

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "ml/tokenizer/definition.h"
#include "ml/tokenizer/tokenizer.h"

namespace kestrimund::tokenizer {

namespace {

using json = nlohmann::json;

// Thrown only inside this file and turned into an error result by
// parse_tokenizer_json; it never leaves the library.
struct LoadError {
  std::string message;
};

// Every reader below reports bad input by throwing from here. This unwinds to
// parse_tokenizer_json, so no partially read definition is ever returned.
[[noreturn]] void fail(std::string message) { throw LoadError{std::move(message)}; }

// Answers null for a missing key, an explicit JSON null, or a non-object, so a null in the file
// always means "use the default".
const json* member(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

// A present value of another JSON type fails rather than being converted; the string "true" is
// rejected.
bool read_bool(const json& object, const char* key, bool fallback) {
  const json* value = member(object, key);
  if (value == nullptr) return fallback;
  if (!value->is_boolean()) fail(std::string("'") + key + "' must be true or false");
  return value->get<bool>();
}

std::optional<std::string> read_optional_string(const json& object, const char* key) {
  const json* value = member(object, key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) fail(std::string("'") + key + "' must be a string");
  return value->get<std::string>();
}

std::string read_string(const json& object, const char* key, const std::string& fallback) {
  return read_optional_string(object, key).value_or(fallback);
}

// Accepts unsigned numbers and signed integers of zero or more; -1 fails, and so do floating-point
// values such as 3.0.
std::optional<uint64_t> read_optional_count(const json& object, const char* key) {
  const json* value = member(object, key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_number_unsigned() && !(value->is_number_integer() && value->get<int64_t>() >= 0))
    fail(std::string("'") + key + "' must be a non-negative integer");
  return value->get<uint64_t>();
}

// The range is checked as int64 before narrowing, so -1 and 4294967296 both fail instead of
// wrapping.
uint32_t read_id(const json& value, const std::string& what) {
  if (!value.is_number_integer() || value.get<int64_t>() < 0 || value.get<int64_t>() > UINT32_MAX)
    fail(what + " must be a non-negative 32-bit integer");
  return static_cast<uint32_t>(value.get<int64_t>());
}

// `component` only labels the error messages.
std::string type_of(const json& object, const char* component) {
  if (!object.is_object()) fail(std::string(component) + " must be an object");
  const json* type = member(object, "type");
  if (type == nullptr || !type->is_string()) fail(std::string(component) + " has no \"type\"");
  return type->get<std::string>();
}

// Turns a failed result from another part of the library, such as a regex compile or charsmap
// decode, into a LoadError carrying the same message.
template <typename T>
T unwrap(TokenizerResult<T> result) {
  if (!result.ok()) fail(result.error());
  return std::move(result).value();
}

// "String" is tested before "Regex", so an object holding both is read as a literal.
Pattern read_pattern(const json& object, const char* component) {
  const json* pattern = member(object, "pattern");
  if (pattern == nullptr || !pattern->is_object()) fail(std::string(component) + ": 'pattern' must be an object");
  if (const json* literal = member(*pattern, "String")) {
    if (!literal->is_string()) fail(std::string(component) + ": 'String' pattern must be a string");
    return Pattern{literal->get<std::string>()};
  }
  if (const json* regex = member(*pattern, "Regex")) {
    if (!regex->is_string()) fail(std::string(component) + ": 'Regex' pattern must be a string");
    return Pattern{unwrap(Regex::compile(regex->get<std::string>()))};
  }
  // Reached when neither key is present, or both are null.
  fail(std::string(component) + ": 'pattern' needs a String or a Regex");
}

// ---------------------------------------------------------------- normalizers

Normalizer read_normalizer(const json& object) {
  // Sequence recurses through read_normalizer, so nested sequences are read to any depth, and one
  // bad step fails the whole file.
  const std::string type = type_of(object, "normalizer");
  if (type == "BertNormalizer") {
    BertNormalizer bert;
    bert.clean_text = read_bool(object, "clean_text", true);
    bert.handle_chinese_chars = read_bool(object, "handle_chinese_chars", true);
    bert.lowercase = read_bool(object, "lowercase", true);
    // strip_accents defaults to the lowercase value just read, so lowercase must be read first;
    // lowercase false with no strip_accents keeps accents.
    bert.strip_accents = read_bool(object, "strip_accents", bert.lowercase);
    return bert;
  }
  if (type == "NFC") return UnicodeFormNormalizer{unicode::NormalForm::kNfc};
  if (type == "NFD") return UnicodeFormNormalizer{unicode::NormalForm::kNfd};
  if (type == "NFKC") return UnicodeFormNormalizer{unicode::NormalForm::kNfkc};
  if (type == "NFKD") return UnicodeFormNormalizer{unicode::NormalForm::kNfkd};
  if (type == "Lowercase") return LowercaseNormalizer{};
  if (type == "StripAccents") return StripAccentsNormalizer{};
  // The file names these fields strip_left and strip_right.
  if (type == "Strip") return StripNormalizer{read_bool(object, "strip_left", true), read_bool(object, "strip_right", true)};
  if (type == "Replace") return ReplaceNormalizer{read_pattern(object, "Replace normalizer"), read_string(object, "content", "")};
  if (type == "Prepend") return PrependNormalizer{read_string(object, "prepend", "")};
  if (type == "Nmt") return NmtNormalizer{};
  if (type == "ByteLevel") return ByteLevelNormalizer{};
  // An absent or null charsmap reaches the decoder as an empty string.
  if (type == "Precompiled") return unwrap(decode_precompiled_charsmap(read_string(object, "precompiled_charsmap", "")));
  if (type == "Sequence") {
    const json* steps = member(object, "normalizers");
    if (steps == nullptr || !steps->is_array()) fail("Sequence normalizer needs a 'normalizers' list");
    NormalizerSequence sequence;
    for (const json& step : *steps) sequence.steps.push_back(read_normalizer(step));
    return sequence;
  }
  // Any unlisted type name fails the load rather than being ignored.
  fail("unsupported normalizer type: " + type);
}

// ------------------------------------------------------------- pre-tokenizers

SplitBehavior read_behavior(const json& object, SplitBehavior fallback) {
  // The fallback differs per caller: Isolated for Punctuation, Removed for Split.
  const std::optional<std::string> name = read_optional_string(object, "behavior");
  if (!name) return fallback;
  if (*name == "Removed") return SplitBehavior::kRemoved;
  if (*name == "Isolated") return SplitBehavior::kIsolated;
  if (*name == "MergedWithPrevious") return SplitBehavior::kMergedWithPrevious;
  if (*name == "MergedWithNext") return SplitBehavior::kMergedWithNext;
  if (*name == "Contiguous") return SplitBehavior::kContiguous;
  fail("unsupported split behavior: " + *name);
}

// Needs valid UTF-8 holding exactly one code point, so "" and "ab" fail; it answers that code
// point.
char32_t read_single_character(const json& object, const char* key, const std::string& fallback, const char* component) {
  const std::string text = read_string(object, key, fallback);
  if (!unicode::is_valid_utf8(text) || unicode::count_code_points(text) != 1)
    fail(std::string(component) + ": '" + key + "' must be a single character");
  std::size_t length;
  return unicode::decode_at(text, 0, length);
}

PreTokenizer read_pre_tokenizer(const json& object) {
  const std::string type = type_of(object, "pre_tokenizer");
  if (type == "BertPreTokenizer") return BertPreTokenizer{};
  if (type == "Whitespace") return WhitespacePreTokenizer{};
  if (type == "WhitespaceSplit") return WhitespaceSplitPreTokenizer{};
  if (type == "Punctuation") return PunctuationPreTokenizer{read_behavior(object, SplitBehavior::kIsolated)};
  if (type == "Digits") return DigitsPreTokenizer{read_bool(object, "individual_digits", false)};
  if (type == "CharDelimiterSplit")
    return CharDelimiterSplitPreTokenizer{read_single_character(object, "delimiter", " ", "CharDelimiterSplit")};
  if (type == "Split") {
    // Braced initialisers evaluate left to right, so pattern, then behavior, then invert are
    // checked, and the first bad field is the one reported.
    SplitPreTokenizer split{read_pattern(object, "Split pre_tokenizer"), read_behavior(object, SplitBehavior::kRemoved),
                            read_bool(object, "invert", false)};
    return split;
  }
  if (type == "ByteLevel") {
    ByteLevelPreTokenizer byte_level;
    // Unlike the struct default of false, a ByteLevel read from a file adds a prefix space unless
    // it says otherwise.
    byte_level.add_prefix_space = read_bool(object, "add_prefix_space", true);
    byte_level.use_regex = read_bool(object, "use_regex", true);
    return byte_level;
  }
  if (type == "Metaspace") {
    MetaspacePreTokenizer metaspace;
    const char32_t replacement = read_single_character(object, "replacement", "\xE2\x96\x81", "Metaspace");
    // The stored replacement is re-encoded from the one decoded code point.
    metaspace.replacement.clear();
    unicode::append_utf8(metaspace.replacement, replacement);
    metaspace.split = read_bool(object, "split", true);
    // An explicit prepend_scheme wins, and add_prefix_space is then not read.
    if (const std::optional<std::string> scheme = read_optional_string(object, "prepend_scheme")) {
      if (*scheme == "always") {
        metaspace.prepend_scheme = PrependScheme::kAlways;
      } else if (*scheme == "first") {
        metaspace.prepend_scheme = PrependScheme::kFirst;
      } else if (*scheme == "never") {
        metaspace.prepend_scheme = PrependScheme::kNever;
      } else {
        fail("unsupported Metaspace prepend_scheme: " + *scheme);
      }
    } else {
      // Older files only say whether a blank is added in front.
      metaspace.prepend_scheme = read_bool(object, "add_prefix_space", true) ? PrependScheme::kAlways : PrependScheme::kNever;
    }
    return metaspace;
  }
  if (type == "Sequence") {
    const json* steps = member(object, "pretokenizers");
    if (steps == nullptr || !steps->is_array()) fail("Sequence pre_tokenizer needs a 'pretokenizers' list");
    PreTokenizerSequence sequence;
    for (const json& step : *steps) sequence.steps.push_back(read_pre_tokenizer(step));
    return sequence;
  }
  fail("unsupported pre_tokenizer type: " + type);
}

// ---------------------------------------------------------------------- models

Vocabulary read_vocab_object(const json& model, const char* model_name) {
  // Each key becomes a token and its value an id, range-checked by read_id.
  const json* vocab = member(model, "vocab");
  if (vocab == nullptr || !vocab->is_object()) fail(std::string(model_name) + " model needs a 'vocab' object");
  Vocabulary vocabulary;
  for (const auto& [token, id] : vocab->items()) vocabulary.add(token, read_id(id, std::string(model_name) + " vocab id"));
  return vocabulary;
}

WordPieceModel read_word_piece(const json& object) {
  WordPieceModel model;
  model.vocab = read_vocab_object(object, "WordPiece");
  model.unk_token = read_string(object, "unk_token", "[UNK]");
  model.continuing_subword_prefix = read_string(object, "continuing_subword_prefix", "##");
  model.max_input_chars_per_word = read_optional_count(object, "max_input_chars_per_word").value_or(100);
  // Must follow the vocab and prefix assignments, since it derives its tables from both.
  build_continuation_index(model);
  return model;
}

BpeModel read_bpe(const json& object) {
  BpeModel model;
  model.vocab = read_vocab_object(object, "BPE");
  model.unk_token = read_optional_string(object, "unk_token");
  model.continuing_subword_prefix = read_optional_string(object, "continuing_subword_prefix");
  model.end_of_word_suffix = read_optional_string(object, "end_of_word_suffix");
  model.byte_fallback = read_bool(object, "byte_fallback", false);
  model.fuse_unk = read_bool(object, "fuse_unk", false);
  model.ignore_merges = read_bool(object, "ignore_merges", false);
  // Only a numeric 0 passes here; a null dropout counts as absent.
  if (const json* dropout = member(object, "dropout")) {
    if (!dropout->is_number() || dropout->get<double>() != 0.0) fail("BPE dropout is not supported (only null or 0)");
  }
  const json* merges = member(object, "merges");
  if (merges != nullptr && !merges->is_array()) fail("BPE 'merges' must be a list");
  const std::size_t prefix_length = model.continuing_subword_prefix ? model.continuing_subword_prefix->size() : 0;
  uint32_t rank = 0;
  // A missing merges list yields a BPE model with an empty merge table.
  for (const json& merge : merges != nullptr ? *merges : json::array()) {
    std::string left;
    std::string right;
    // The string form splits at the first blank: "a b c" gives left "a" and right "b c".
    if (merge.is_string()) {
      const std::string line = merge.get<std::string>();
      const std::size_t space = line.find(' ');
      if (space == std::string::npos) fail("BPE merge '" + line + "' is not two tokens separated by a blank");
      left = line.substr(0, space);
      right = line.substr(space + 1);
    } else if (merge.is_array() && merge.size() == 2 && merge[0].is_string() && merge[1].is_string()) {
      left = merge[0].get<std::string>();
      right = merge[1].get<std::string>();
    } else {
      fail("BPE merges must be \"a b\" strings or [\"a\", \"b\"] pairs");
    }
    const auto left_id = model.vocab.find(left);
    const auto right_id = model.vocab.find(right);
    if (!left_id) fail("BPE merge token '" + left + "' is not in the vocabulary");
    if (!right_id) fail("BPE merge token '" + right + "' is not in the vocabulary");
    // Drops the first prefix_length bytes of right before joining. With prefix "##", "un" and
    // "##do" give "undo", and std::min keeps substr in range when right is shorter.
    const std::string merged = left + right.substr(std::min(prefix_length, right.size()));
    const auto merged_id = model.vocab.find(merged);
    if (!merged_id) fail("BPE merge result '" + merged + "' is not in the vocabulary");
    // The key packs the left id into the high 32 bits and the right id into the low ones.
    // insert_or_assign lets a repeated pair take the later line's rank and result, while rank
    // still counts every line.
    model.merges.insert_or_assign(static_cast<uint64_t>(*left_id) << 32 | *right_id, BpeMerge{rank, *merged_id});
    ++rank;
  }
  return model;
}

UnigramModel read_unigram(const json& object) {
  // Ids follow list position from 0, so scores[id] is the score of the token with that id.
  UnigramModel model;
  const json* vocab = member(object, "vocab");
  if (vocab == nullptr || !vocab->is_array()) fail("Unigram model needs a 'vocab' list");
  uint32_t id = 0;
  // Starts at infinity so the first score always replaces it.
  model.min_score = std::numeric_limits<double>::infinity();
  for (const json& entry : *vocab) {
    if (!entry.is_array() || entry.size() != 2 || !entry[0].is_string() || !entry[1].is_number())
      fail("Unigram vocab entries must be [token, score]");
    const std::string token = entry[0].get<std::string>();
    const double score = entry[1].get<double>();
    model.max_token_bytes = std::max(model.max_token_bytes, token.size());
    model.min_score = std::min(model.min_score, score);
    model.scores.push_back(score);
    model.vocab.add(token, id++);
  }
  // An empty vocab would otherwise leave min_score at infinity.
  if (model.scores.empty()) model.min_score = 0.0;
  if (const json* unk_id = member(object, "unk_id")) {
    model.unk_id = read_id(*unk_id, "Unigram unk_id");
    // unk_id must index a listed entry; with three entries, 3 fails.
    if (*model.unk_id >= model.scores.size()) fail("Unigram unk_id is outside the vocabulary");
  }
  // fuse_unk is not read and keeps its default of true.
  model.byte_fallback = read_bool(object, "byte_fallback", false);
  return model;
}

// An explicit type always wins. Otherwise the order of tests matters: merges mean BPE whatever the
// vocab is. WordPiece markers are tested before the object-vocab case, because a WordPiece vocab
// is also an object and would else be read as WordLevel.
Model read_model(const json& object) {
  if (!object.is_object()) fail("model must be an object");
  std::string type;
  if (const json* declared = member(object, "type")) {
    if (!declared->is_string()) fail("model \"type\" must be a string");
    type = declared->get<std::string>();
  } else {
    // Older files leave the type out; the fields tell the models apart.
    const json* vocab = member(object, "vocab");
    if (member(object, "merges") != nullptr) {
      type = "BPE";
    } else if (vocab != nullptr && vocab->is_array()) {
      type = "Unigram";
    } else if (member(object, "continuing_subword_prefix") != nullptr || member(object, "max_input_chars_per_word") != nullptr) {
      type = "WordPiece";
    } else if (vocab != nullptr && vocab->is_object()) {
      type = "WordLevel";
    } else {
      fail("model has no \"type\" and its fields match no known model");
    }
  }
  if (type == "WordPiece") return read_word_piece(object);
  if (type == "BPE") return read_bpe(object);
  if (type == "Unigram") return read_unigram(object);
  if (type == "WordLevel") return WordLevelModel{read_vocab_object(object, "WordLevel"), read_string(object, "unk_token", "<unk>")};
  fail("unsupported model type: " + type);
}

// ------------------------------------------------------------ post-processors

std::vector<TemplateItem> read_template(const json& object, const char* key) {
  // A missing or null key gives an empty template.
  std::vector<TemplateItem> items;
  const json* list = member(object, key);
  if (list == nullptr) return items;
  if (list->is_string()) {
    // "[CLS] $A [SEP]" shorthand, with optional ":type_id" suffixes.
    std::istringstream words(list->get<std::string>());
    for (std::string word; words >> word;) {
      TemplateItem item;
      // Only a last colon followed by digits marks a type id: "[CLS]:1" gives token "[CLS]" with
      // type 1, while "a:b" stays one special token name.
      const std::size_t colon = word.rfind(':');
      if (colon != std::string::npos && colon + 1 < word.size() &&
          word.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
        item.type_id = static_cast<uint32_t>(std::stoul(word.substr(colon + 1)));
        word.resize(colon);
      }
      // "$", "$A" and "$0" mean the first sequence, and "$B" and "$1" the second. Any other word,
      // "$C" included, becomes a special token name.
      if (word == "$A" || word == "$" || word == "$0") {
        item.sequence = 0;
      } else if (word == "$B" || word == "$1") {
        item.sequence = 1;
      } else {
        item.special_token = word;
      }
      items.push_back(std::move(item));
    }
    return items;
  }
  if (!list->is_array()) fail(std::string("TemplateProcessing '") + key + "' must be a list");
  for (const json& entry : *list) {
    TemplateItem item;
    if (const json* sequence = member(entry, "Sequence")) {
      const std::string id = read_string(*sequence, "id", "A");
      // Any id other than "B" maps to the first sequence slot.
      item.sequence = id == "B" ? 1 : 0;
      if (const json* type_id = member(*sequence, "type_id")) item.type_id = read_id(*type_id, "type_id");
    } else if (const json* special = member(entry, "SpecialToken")) {
      item.special_token = read_string(*special, "id", "");
      if (const json* type_id = member(*special, "type_id")) item.type_id = read_id(*type_id, "type_id");
    } else {
      fail("TemplateProcessing items must be Sequence or SpecialToken");
    }
    items.push_back(std::move(item));
  }
  return items;
}

// Reads only element 1, the id; the token text in element 0 is not examined.
uint32_t read_token_pair_id(const json& object, const char* key, uint32_t fallback) {
  const json* pair = member(object, key);
  if (pair == nullptr) return fallback;
  if (!pair->is_array() || pair->size() != 2) fail(std::string("'") + key + "' must be [token, id]");
  return read_id((*pair)[1], std::string("'") + key + "' id");
}

PostProcessor read_post_processor(const json& object) {
  const std::string type = type_of(object, "post_processor");
  if (type == "TemplateProcessing") {
    TemplateProcessor processor;
    processor.single = read_template(object, "single");
    processor.pair = read_template(object, "pair");
    if (const json* special_tokens = member(object, "special_tokens")) {
      if (!special_tokens->is_object()) fail("TemplateProcessing 'special_tokens' must be an object");
      for (const auto& [name, token] : special_tokens->items()) {
        std::vector<uint32_t> ids;
        if (const json* list = member(token, "ids")) {
          if (!list->is_array()) fail("TemplateProcessing special token ids must be a list");
          for (const json& id : *list) ids.push_back(read_id(id, "special token id"));
        }
        // The map is keyed by the entry's own "id" field when present, otherwise by its key in
        // special_tokens.
        processor.special_tokens.emplace(read_string(token, "id", name), std::move(ids));
      }
    }
    // Every special token the single template names must appear in special_tokens, or loading
    // fails.
    for (const TemplateItem& item : processor.single)
      if (!item.sequence && !processor.special_tokens.contains(item.special_token))
        fail("TemplateProcessing uses the undeclared special token '" + item.special_token + "'");
    return processor;
  }
  if (type == "BertProcessing") return BertProcessor{read_token_pair_id(object, "cls", 101), read_token_pair_id(object, "sep", 102)};
  if (type == "RobertaProcessing") return RobertaProcessor{read_token_pair_id(object, "cls", 0), read_token_pair_id(object, "sep", 2)};
  if (type == "ByteLevel") return ByteLevelProcessor{};
  if (type == "Sequence") {
    const json* steps = member(object, "processors");
    if (steps == nullptr || !steps->is_array()) fail("Sequence post_processor needs a 'processors' list");
    PostProcessorSequence sequence;
    for (const json& step : *steps) sequence.steps.push_back(read_post_processor(step));
    return sequence;
  }
  fail("unsupported post_processor type: " + type);
}

// Decoding is not implemented; the decoder is only checked so that files
// with decoders this library does not know are reported.
void check_decoder(const json& object) {
  // Nothing is stored; nested Sequence decoders are checked recursively, and any unknown type
  // anywhere fails the load.
  const std::string type = type_of(object, "decoder");
  static constexpr const char* kKnown[] = {"WordPiece", "ByteLevel", "Metaspace", "BPEDecoder", "Replace",
                                           "Fuse",      "Strip",     "ByteFallback", "CTC"};
  if (type == "Sequence") {
    const json* steps = member(object, "decoders");
    if (steps == nullptr || !steps->is_array()) fail("Sequence decoder needs a 'decoders' list");
    for (const json& step : *steps) check_decoder(step);
    return;
  }
  for (const char* known : kKnown)
    if (type == known) return;
  fail("unsupported decoder type: " + type);
}

// --------------------------------------------------- truncation and padding

Direction read_direction(const json& object) {
  // Absent means Right; the names must match exactly, so "right" fails.
  const std::string direction = read_string(object, "direction", "Right");
  if (direction == "Right") return Direction::kRight;
  if (direction == "Left") return Direction::kLeft;
  fail("unsupported direction: " + direction);
}

TruncationSettings read_truncation(const json& object) {
  // Only reached for a non-null truncation value; max_length is required while stride and strategy
  // have defaults.
  if (!object.is_object()) fail("truncation must be an object or null");
  TruncationSettings truncation;
  const std::optional<uint64_t> max_length = read_optional_count(object, "max_length");
  if (!max_length) fail("truncation needs max_length");
  truncation.max_length = *max_length;
  truncation.stride = read_optional_count(object, "stride").value_or(0);
  truncation.direction = read_direction(object);
  const std::string strategy = read_string(object, "strategy", "LongestFirst");
  if (strategy == "LongestFirst") {
    truncation.strategy = TruncationStrategy::kLongestFirst;
  } else if (strategy == "OnlyFirst") {
    truncation.strategy = TruncationStrategy::kOnlyFirst;
  } else if (strategy == "OnlySecond") {
    truncation.strategy = TruncationStrategy::kOnlySecond;
  } else {
    fail("unsupported truncation strategy: " + strategy);
  }
  return truncation;
}

PaddingSettings read_padding(const json& object) {
  if (!object.is_object()) fail("padding must be an object or null");
  PaddingSettings padding;
  // The strategy is either the string "BatchLongest" or an object {"Fixed": n}. member answers
  // null for any other string, which then fails.
  if (const json* strategy = member(object, "strategy")) {
    if (strategy->is_string() && strategy->get<std::string>() == "BatchLongest") {
      padding.fixed_length.reset();
    } else if (const json* fixed = member(*strategy, "Fixed")) {
      // The fixed length goes through read_id, so it is limited to 32 bits.
      padding.fixed_length = read_id(*fixed, "padding Fixed length");
    } else {
      fail("unsupported padding strategy: " + strategy->dump());
    }
  }
  padding.direction = read_direction(object);
  padding.pad_to_multiple_of = read_optional_count(object, "pad_to_multiple_of");
  if (const json* pad_id = member(object, "pad_id")) padding.pad_id = read_id(*pad_id, "pad_id");
  if (const json* pad_type_id = member(object, "pad_type_id")) padding.pad_type_id = read_id(*pad_type_id, "pad_type_id");
  padding.pad_token = read_string(object, "pad_token", "[PAD]");
  return padding;
}

// ------------------------------------------------------------- added tokens

std::vector<AddedToken> read_added_tokens(const json& root) {
  std::vector<AddedToken> tokens;
  const json* list = member(root, "added_tokens");
  if (list == nullptr) return tokens;
  if (!list->is_array()) fail("'added_tokens' must be a list");
  for (const json& entry : *list) {
    AddedToken token;
    const json* id = member(entry, "id");
    if (id == nullptr) fail("added token without an id");
    token.id = read_id(*id, "added token id");
    token.content = read_string(entry, "content", "");
    token.special = read_bool(entry, "special", false);
    token.single_word = read_bool(entry, "single_word", false);
    token.lstrip = read_bool(entry, "lstrip", false);
    token.rstrip = read_bool(entry, "rstrip", false);
    // normalized defaults to the opposite of special, so special tokens are matched in the raw
    // text unless the file says otherwise.
    token.normalized = read_bool(entry, "normalized", !token.special);
    // Entries with empty content are dropped, but only after all their fields passed validation.
    if (token.content.empty()) continue;
    tokens.push_back(std::move(token));
  }
  return tokens;
}

void build_added_token_matchers(TokenizerDefinition& definition) {
  std::vector<AddedToken> raw_tokens;
  std::vector<std::string> raw_patterns;
  std::vector<AddedToken> normalized_tokens;
  std::vector<std::string> normalized_patterns;
  for (const AddedToken& token : definition.added_tokens) {
    if (token.normalized) {
      normalized_tokens.push_back(token);
      // Normalized tokens are looked for by their content run through the root normalizer, which
      // read_definition has already filled in.
      normalized_patterns.push_back(definition.normalizer ? normalize(*definition.normalizer, token.content) : token.content);
    } else {
      raw_tokens.push_back(token);
      raw_patterns.push_back(token.content);
    }
  }
  // A group with no tokens keeps its default, empty matcher.
  if (!raw_tokens.empty()) definition.raw_matcher = AddedTokenMatcher(std::move(raw_tokens), std::move(raw_patterns));
  if (!normalized_tokens.empty())
    definition.normalized_matcher = AddedTokenMatcher(std::move(normalized_tokens), std::move(normalized_patterns));
}

TokenizerDefinition read_definition(const json& root) {
  if (!root.is_object()) fail("tokenizer.json must hold an object");
  const json* model = member(root, "model");
  if (model == nullptr) fail("tokenizer.json has no model");
  TokenizerDefinition definition;
  // The model is required and read first. The normalizer must be read before
  // build_added_token_matchers uses it.
  definition.model = read_model(*model);
  if (const json* normalizer = member(root, "normalizer")) definition.normalizer = read_normalizer(*normalizer);
  if (const json* pre_tokenizer = member(root, "pre_tokenizer")) definition.pre_tokenizer = read_pre_tokenizer(*pre_tokenizer);
  if (const json* post_processor = member(root, "post_processor")) definition.post_processor = read_post_processor(*post_processor);
  if (const json* decoder = member(root, "decoder")) check_decoder(*decoder);
  if (const json* truncation = member(root, "truncation")) definition.truncation = read_truncation(*truncation);
  if (const json* padding = member(root, "padding")) definition.padding = read_padding(*padding);
  definition.added_tokens = read_added_tokens(root);
  build_added_token_matchers(definition);
  return definition;
}

}  // namespace

TokenizerResult<Tokenizer> parse_tokenizer_json(std::string_view json_text) {
  using Result = TokenizerResult<Tokenizer>;
  // Parsing without exceptions yields a discarded value on malformed input, which is checked
  // before any reading starts.
  const json root = json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded()) return Result::failure("tokenizer.json is not valid JSON");
  try {
    auto definition = std::make_shared<const TokenizerDefinition>(read_definition(root));
    return Result::success(Tokenizer(std::move(definition)));
  } catch (const LoadError& error) {
    return Result::failure(error.message);
  } catch (const json::exception& error) {
    return Result::failure(std::string("tokenizer.json has an unexpected shape: ") + error.what());
  }
}

TokenizerResult<Tokenizer> load_tokenizer(const std::filesystem::path& path) {
  // Binary mode keeps the bytes unchanged for the parser.
  std::ifstream file(path, std::ios::binary);
  if (!file) return TokenizerResult<Tokenizer>::failure("cannot open tokenizer file: " + path.string());
  std::ostringstream contents;
  contents << file.rdbuf();
  // bad() tells a failed read apart from a file that merely reached its end.
  if (file.bad()) return TokenizerResult<Tokenizer>::failure("cannot read tokenizer file: " + path.string());
  TokenizerResult<Tokenizer> result = parse_tokenizer_json(contents.str());
  // Prefixes the path so the caller learns which file failed.
  if (!result.ok()) return TokenizerResult<Tokenizer>::failure(path.string() + ": " + result.error());
  return result;
}

}  // namespace kestrimund::tokenizer
