/*
 * Implements text normalization and Vocabulary::add. normalize dispatches on the Normalizer
 * alternative, with each case returning a new string, and a NormalizerSequence feeds each step's
 * output into the next. Most steps walk the text one UTF-8 code point at a time, keeping or
 * replacing the original bytes. The precompiled normalizer uses a charsmap that
 * decode_precompiled_charsmap decodes once from base64 into trie units plus a block of
 * NUL-terminated replacement strings. precompiled_replacement then walks that trie for each
 * grapheme or code point.
 */
#include <array>

#include "ml/tokenizer/components.h"

namespace kestrimund::tokenizer {

void Vocabulary::add(std::string token, uint32_t id) {
  // Grows the id-to-token table to fit id, leaving default-constructed entries in any gap. The
  // token is copied into tokens_ before it is moved into the map, so these lines must keep this
  // order. Adding a token again points it at the newer id. Reusing an id overwrites its stored
  // token, while the old token still maps to that id.
  if (id >= tokens_.size()) tokens_.resize(static_cast<std::size_t>(id) + 1);
  tokens_[id] = token;
  ids_.insert_or_assign(std::move(token), id);
}

std::vector<ByteRange> find_pattern(const Pattern& pattern, std::string_view text) {
  // A literal pattern matches by plain substring search. Any other pattern is a Regex.
  if (const auto* literal = std::get_if<std::string>(&pattern.matcher)) return find_all_literal(text, *literal);
  return std::get<Regex>(pattern.matcher).find_all(text);
}

namespace {

// Passes each code point together with the bytes it was decoded from. The length reported by
// decode_at sets the step.
template <typename Visit>
void for_each_code_point(std::string_view text, Visit&& visit) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length;
    const char32_t c = unicode::decode_at(text, i, length);
    visit(c, text.substr(i, length));
    i += length;
  }
}

// BERT counts tab, newline and carriage return as blanks although they are
// control characters, and drops every other "other" character.
bool is_bert_control(char32_t c) {
  if (c == '\t' || c == '\n' || c == '\r') return false;
  return unicode::is_other(c);
}

// Fast path for ASCII input. clean_text turns tab, newline and carriage return into spaces and
// drops other C0 controls and DEL. Lowercasing is a plain A–Z shift.
std::string bert_clean_ascii(std::string_view text, bool clean_text, bool lowercase) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (clean_text) {
      if (c == '\t' || c == '\n' || c == '\r') {
        c = ' ';
      } else if (c < 0x20 || c == 0x7F) {
        continue;
      }
    }
    if (lowercase && c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + ('a' - 'A'));
    out.push_back(static_cast<char>(c));
  }
  return out;
}

std::string normalize_bert(const BertNormalizer& bert, std::string_view text) {
  if (unicode::is_ascii(text)) return bert_clean_ascii(text, bert.clean_text, bert.lowercase);
  std::string cleaned;
  cleaned.reserve(text.size() + 8);
  // clean_text drops NUL, U+FFFD and control characters, and turns each whitespace character into
  // one space.
  for_each_code_point(text, [&](char32_t c, std::string_view bytes) {
    if (bert.clean_text) {
      if (c == 0 || c == 0xFFFD || is_bert_control(c)) return;
      if (unicode::is_whitespace(c)) {
        cleaned.push_back(' ');
        return;
      }
    }
    // Each CJK ideograph gets a space on both sides so that a later whitespace split isolates it.
    if (bert.handle_chinese_chars && unicode::is_cjk_ideograph(c)) {
      cleaned.push_back(' ');
      cleaned.append(bytes);
      cleaned.push_back(' ');
      return;
    }
    cleaned.append(bytes);
  });
  // Accents are removed by decomposing to NFD and dropping nonspacing marks, so "é" becomes "e".
  if (bert.strip_accents) {
    const std::string decomposed = unicode::to_normal_form(cleaned, unicode::NormalForm::kNfd);
    cleaned.clear();
    for_each_code_point(decomposed, [&](char32_t c, std::string_view bytes) {
      if (!unicode::is_nonspacing_mark(c)) cleaned.append(bytes);
    });
  }
  // Lowercasing runs last, after cleanup and accent stripping.
  if (bert.lowercase) return unicode::lowercase(cleaned);
  return cleaned;
}

// Only drops nonspacing marks. Without an earlier NFD step, a precomposed letter such as "é" keeps
// its accent.
std::string strip_accents(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for_each_code_point(text, [&](char32_t c, std::string_view bytes) {
    if (!unicode::is_nonspacing_mark(c)) out.append(bytes);
  });
  return out;
}

// Trims whitespace code points from either end as the flags ask. On the right side it steps back
// to each character's lead byte before decoding.
std::string strip_whitespace(const StripNormalizer& strip, std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  if (strip.left) {
    while (begin < end) {
      std::size_t length;
      if (!unicode::is_whitespace(unicode::decode_at(text, begin, length))) break;
      begin += length;
    }
  }
  if (strip.right) {
    while (end > begin) {
      std::size_t start = end - 1;
      while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
      std::size_t length;
      if (!unicode::is_whitespace(unicode::decode_at(text, start, length))) break;
      end = start;
    }
  }
  return std::string(text.substr(begin, end - begin));
}

// Copies the gaps between matches left to right and writes content for each match, so matches must
// be in order and must not overlap. With no match the input comes back unchanged.
std::string replace_all(const ReplaceNormalizer& replace, std::string_view text) {
  const std::vector<ByteRange> matches = find_pattern(replace.pattern, text);
  if (matches.empty()) return std::string(text);
  std::string out;
  std::size_t copied = 0;
  for (const ByteRange& match : matches) {
    out.append(text.substr(copied, match.begin - copied));
    out.append(replace.content);
    copied = match.end;
  }
  out.append(text.substr(copied));
  return out;
}

std::string normalize_nmt(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for_each_code_point(text, [&](char32_t c, std::string_view bytes) {
    // Drops the listed control code points and turns the listed blank ones into a plain space. All
    // other characters pass through as their original bytes.
    if ((c >= 0x01 && c <= 0x08) || c == 0x0B || (c >= 0x0E && c <= 0x1F) || c == 0x7F || c == 0x8F || c == 0x9F)
      return;
    const bool blank = c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x1680 || (c >= 0x200B && c <= 0x200F) ||
                       c == 0x2028 || c == 0x2029 || c == 0x2581 || c == 0xFEFF || c == 0xFFFD;
    if (blank) {
      out.push_back(' ');
    } else {
      out.append(bytes);
    }
  });
  return out;
}

std::string normalize_precompiled(const PrecompiledNormalizer& precompiled, std::string_view text) {
  // With no charsmap, or with empty input, the text is returned as it is.
  if (!precompiled.charsmap || text.empty()) return std::string(text);
  const PrecompiledCharsmap& charsmap = *precompiled.charsmap;
  std::string out;
  out.reserve(text.size());
  // Text is processed one grapheme cluster at a time, between consecutive boundaries.
  const std::vector<std::size_t> boundaries = unicode::grapheme_boundaries(text);
  for (std::size_t b = 0; b + 1 < boundaries.size(); ++b) {
    const std::string_view grapheme = text.substr(boundaries[b], boundaries[b + 1] - boundaries[b]);
    // Short clusters are looked up whole first; the charsmaps hold
    // rules for some multi-code-point sequences.
    if (grapheme.size() < 6) {
      if (const auto replacement = precompiled_replacement(charsmap, grapheme)) {
        out.append(*replacement);
        continue;
      }
    }
    // Otherwise each code point is replaced on its own, or copied unchanged if it has no
    // replacement.
    for_each_code_point(grapheme, [&](char32_t, std::string_view bytes) {
      if (const auto replacement = precompiled_replacement(charsmap, bytes)) {
        out.append(*replacement);
      } else {
        out.append(bytes);
      }
    });
  }
  return out;
}

}  // namespace

std::string normalize(const Normalizer& normalizer, std::string_view text) {
  struct Visitor {
    std::string_view text;
    std::string operator()(const BertNormalizer& bert) const { return normalize_bert(bert, text); }
    std::string operator()(const UnicodeFormNormalizer& form) const { return unicode::to_normal_form(text, form.form); }
    std::string operator()(const LowercaseNormalizer&) const { return unicode::lowercase(text); }
    std::string operator()(const StripAccentsNormalizer&) const { return strip_accents(text); }
    std::string operator()(const StripNormalizer& strip) const { return strip_whitespace(strip, text); }
    std::string operator()(const ReplaceNormalizer& replace) const { return replace_all(replace, text); }
    std::string operator()(const PrependNormalizer& prepend) const {
      // Empty input stays empty, so the prefix is added only to nonempty text.
      if (text.empty()) return std::string();
      return prepend.prefix + std::string(text);
    }
    std::string operator()(const NmtNormalizer&) const { return normalize_nmt(text); }
    std::string operator()(const ByteLevelNormalizer&) const { return byte_level_encode(text); }
    std::string operator()(const PrecompiledNormalizer& precompiled) const {
      return normalize_precompiled(precompiled, text);
    }
    std::string operator()(const NormalizerSequence& sequence) const {
      std::string current(text);
      // Steps run in order, each on the output of the one before.
      for (const Normalizer& step : sequence.steps) current = normalize(step, current);
      return current;
    }
  };
  return std::visit(Visitor{text}, normalizer);
}

// ------------------------------------------------------- precompiled charsmap

namespace {

// Standard base64 decoding. It stops at the first '=', skips newlines, carriage returns and
// spaces, and fails on any other character outside the alphabet. Each 6-bit value is shifted in,
// and a byte comes out whenever 8 bits are buffered; leftover bits at the end are dropped. The
// three characters of "TWE=" before '=' supply 18 bits, giving two bytes with 2 bits dropped.
std::optional<std::string> decode_base64(std::string_view text) {
  std::array<int, 256> values{};
  values.fill(-1);
  const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i) values[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
  std::string out;
  out.reserve(text.size() / 4 * 3);
  uint32_t buffer = 0;
  int bits = 0;
  for (char ch : text) {
    if (ch == '=') break;
    if (ch == '\n' || ch == '\r' || ch == ' ') continue;
    const int value = values[static_cast<unsigned char>(ch)];
    if (value < 0) return std::nullopt;
    buffer = (buffer << 6) | static_cast<uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  return out;
}

// Reads four bytes starting at at as a little-endian value. The caller must keep at + 3 in range.
uint32_t read_le32(std::string_view bytes, std::size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

// darts-clone unit layout.
bool unit_has_leaf(uint32_t unit) { return ((unit >> 8) & 1) == 1; }
uint32_t unit_value(uint32_t unit) { return unit & ((1U << 31) - 1); }
// Keeps the top bit along with the label byte, so a unit with that bit set never equals a plain
// byte in the label check.
uint32_t unit_label(uint32_t unit) { return unit & ((1U << 31) | 0xFF); }
// The offset is the bits above bit 10, shifted left by 8 more when bit 9 is set.
uint32_t unit_offset(uint32_t unit) { return (unit >> 10) << ((unit & (1U << 9)) >> 6); }

}  // namespace

// Expects a little-endian 32-bit trie size in bytes, then that many bytes of trie units, then the
// replacement block. Empty input gives a normalizer with no charsmap, which passes text through. A
// trie size of 8 gives two units from bytes 4 to 11, and the replacements start at byte 12.
TokenizerResult<PrecompiledNormalizer> decode_precompiled_charsmap(std::string_view base64_text) {
  using Result = TokenizerResult<PrecompiledNormalizer>;
  if (base64_text.empty()) return Result::success(PrecompiledNormalizer{});
  const std::optional<std::string> bytes = decode_base64(base64_text);
  if (!bytes) return Result::failure("Precompiled normalizer: precompiled_charsmap is not valid base64");
  if (bytes->size() < 4) return Result::failure("Precompiled normalizer: precompiled_charsmap is truncated");
  const uint32_t trie_bytes = read_le32(*bytes, 0);
  // The size must be a nonzero multiple of 4 that fits in the data, which guarantees at least one
  // unit for precompiled_replacement to read.
  if (trie_bytes % 4 != 0 || trie_bytes == 0 || 4 + static_cast<std::size_t>(trie_bytes) > bytes->size())
    return Result::failure("Precompiled normalizer: precompiled_charsmap has an invalid trie size");
  auto charsmap = std::make_shared<PrecompiledCharsmap>();
  charsmap->trie_units.reserve(trie_bytes / 4);
  for (std::size_t at = 4; at < 4 + static_cast<std::size_t>(trie_bytes); at += 4)
    charsmap->trie_units.push_back(read_le32(*bytes, at));
  charsmap->replacements = bytes->substr(4 + static_cast<std::size_t>(trie_bytes));
  return Result::success(PrecompiledNormalizer{std::move(charsmap)});
}

// Walks the trie byte by byte, XOR-ing each byte and each unit's offset into the node index and
// stopping when a unit's label differs. It returns at the first node with a leaf, so the result
// belongs to the shortest prefix of chunk that has an entry. A zero byte, or the end of chunk with
// no leaf, gives nothing. The replacement runs from the leaf's value to the next NUL or to the end
// of the block.
std::optional<std::string_view> precompiled_replacement(const PrecompiledCharsmap& charsmap, std::string_view chunk) {
  const std::vector<uint32_t>& units = charsmap.trie_units;
  std::size_t node = unit_offset(units[0]);
  for (char ch : chunk) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte == 0) break;
    node ^= byte;
    // These bounds checks keep a malformed trie from indexing past the units.
    if (node >= units.size()) return std::nullopt;
    const uint32_t unit = units[node];
    if (unit_label(unit) != byte) return std::nullopt;
    node ^= unit_offset(unit);
    if (node >= units.size()) return std::nullopt;
    if (unit_has_leaf(unit)) {
      const std::size_t begin = unit_value(units[node]);
      if (begin >= charsmap.replacements.size()) return std::nullopt;
      const std::size_t end = charsmap.replacements.find('\0', begin);
      return std::string_view(charsmap.replacements)
          .substr(begin, (end == std::string::npos ? charsmap.replacements.size() : end) - begin);
    }
  }
  return std::nullopt;
}

}  // namespace kestrimund::tokenizer
