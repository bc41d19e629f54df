/*
 * Splits text chunks into smaller chunks according to the PreTokenizer variant, and provides the
 * GPT-2 word splitter and the byte-to-character mapping used by byte-level tokenizers. Most
 * splitters first describe the text as segments flagged as delimiter matches or not;
 * apply_behavior then decides which segments to keep or merge, and emit_parts copies the kept ones
 * out as new chunks. Only a piece starting at byte 0 of a chunk marked at_sequence_start keeps
 * that mark. pre_tokenize replaces the chunk list with the pieces, and a sequence feeds the list
 * through each step in turn.
 */
#include <algorithm>
#include <array>

#include "ml/tokenizer/components.h"

namespace kestrimund::tokenizer {

const char* const kGpt2WordPattern =
    R"('s|'t|'re|'ve|'m|'ll|'d| ?\p{L}+| ?\p{N}+| ?[^\s\p{L}\p{N}]+|\s+(?!\S)|\s+)";

namespace {

// Printable bytes map to the code point of the same value; every other byte gets the next code
// point from 256 up, in byte order. So 0x00 becomes U+0100, and the space 0x20, the 33rd
// unprintable byte, becomes U+0120.
std::array<std::string, 256> make_byte_level_alphabet() {
  std::array<std::string, 256> alphabet;
  char32_t next_unprintable = 256;
  for (unsigned byte = 0; byte < 256; ++byte) {
    const bool printable = (byte >= 0x21 && byte <= 0x7E) || (byte >= 0xA1 && byte <= 0xAC) || (byte >= 0xAE);
    unicode::append_utf8(alphabet[byte], printable ? static_cast<char32_t>(byte) : next_unprintable++);
  }
  return alphabet;
}

const std::array<std::string, 256>& byte_level_alphabet() {
  // Built once on first use; a function-local static is initialised thread-safely.
  static const std::array<std::string, 256> alphabet = make_byte_level_alphabet();
  return alphabet;
}

// ASCII bytes are returned without a full UTF-8 decode; length receives the byte length of the
// character at at.
char32_t code_point_at(std::string_view text, std::size_t at, std::size_t& length) {
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte < 0x80) {
    length = 1;
    return byte;
  }
  return unicode::decode_at(text, at, length);
}

enum class Gpt2Class { kLetter, kNumber, kSpace, kOther };

// Letters are tested before numbers and numbers before whitespace, so a character in several
// classes takes the first that matches.
Gpt2Class gpt2_class(char32_t c) {
  if (unicode::is_letter(c)) return Gpt2Class::kLetter;
  if (unicode::is_numeric(c)) return Gpt2Class::kNumber;
  if (unicode::is_whitespace(c)) return Gpt2Class::kSpace;
  return Gpt2Class::kOther;
}

// End of the run of characters of class `kind` starting at `at`.
std::size_t end_of_run(std::string_view text, std::size_t at, Gpt2Class kind) {
  // Returns at unchanged when the first character is already of another class, and text.size()
  // when the run reaches the end.
  while (at < text.size()) {
    std::size_t length;
    if (gpt2_class(code_point_at(text, at, length)) != kind) break;
    at += length;
  }
  return at;
}

// Half-open byte range [begin, end) into the chunk text.
struct Segment {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool is_match = false;
};

// One segment per matching character, non-matching runs in between.
template <typename Predicate>
std::vector<Segment> segments_by_character(std::string_view text, Predicate&& is_delimiter) {
  std::vector<Segment> segments;
  std::size_t run_begin = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length;
    const char32_t c = unicode::decode_at(text, i, length);
    if (is_delimiter(c)) {
      // Every delimiter character becomes its own one-character segment, so ",," yields two
      // adjacent match segments.
      if (run_begin < i) segments.push_back({run_begin, i, false});
      segments.push_back({i, i + length, true});
      run_begin = i + length;
    }
    i += length;
  }
  // Text after the last delimiter; an empty text yields no segments at all.
  if (run_begin < text.size()) segments.push_back({run_begin, text.size(), false});
  return segments;
}

std::vector<Segment> segments_from_matches(std::string_view text, const std::vector<ByteRange>& matches) {
  std::vector<Segment> segments;
  std::size_t previous = 0;
  for (const ByteRange& match : matches) {
    // Gaps between matches become non-match segments; this relies on the matches being sorted and
    // non-overlapping.
    if (previous != match.begin) segments.push_back({previous, match.begin, false});
    segments.push_back({match.begin, match.end, true});
    previous = match.end;
  }
  if (previous != text.size()) segments.push_back({previous, text.size(), false});
  return segments;
}

// Turns matched/unmatched segments into the parts to keep; `is_match` on the
// result means "drop".
std::vector<Segment> apply_behavior(std::vector<Segment> segments, SplitBehavior behavior) {
  std::vector<Segment> parts;
  parts.reserve(segments.size());
  switch (behavior) {
    // Matches keep is_match set, so emit_parts drops them.
    case SplitBehavior::kRemoved:
      return segments;
    case SplitBehavior::kIsolated:
      // Delimiters are kept, each as a part of its own.
      for (Segment& segment : segments) segment.is_match = false;
      return segments;
    // Neighbouring segments with the same flag merge, so consecutive single-character matches join
    // into one kept part: splitting digits in "ab12c" gives "ab", "12", "c".
    case SplitBehavior::kContiguous: {
      bool previous_match = false;
      for (const Segment& segment : segments) {
        if (segment.is_match == previous_match && !parts.empty()) {
          parts.back().end = segment.end;
        } else {
          parts.push_back({segment.begin, segment.end, false});
        }
        previous_match = segment.is_match;
      }
      return parts;
    }
    case SplitBehavior::kMergedWithPrevious: {
      bool previous_match = false;
      for (const Segment& segment : segments) {
        // A match is appended to the part before it unless it follows another match or starts the
        // text, in which case it stands alone: "a,b" split at commas gives "a," and "b".
        if (segment.is_match && !previous_match && !parts.empty()) {
          parts.back().end = segment.end;
        } else {
          parts.push_back({segment.begin, segment.end, false});
        }
        previous_match = segment.is_match;
      }
      return parts;
    }
    case SplitBehavior::kMergedWithNext: {
      bool previous_match = false;
      // Walking backwards lets a match extend the part that follows it: with "▁" as delimiter,
      // "▁Hello▁world" becomes "▁Hello" and "▁world".
      for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
        if (it->is_match && !previous_match && !parts.empty()) {
          parts.back().begin = it->begin;
        } else {
          parts.push_back({it->begin, it->end, false});
        }
        previous_match = it->is_match;
      }
      // Restores text order after the backward walk.
      std::reverse(parts.begin(), parts.end());
      return parts;
    }
  }
  return segments;
}

void emit_parts(const Chunk& chunk, const std::vector<Segment>& parts, std::vector<Chunk>& out) {
  for (const Segment& part : parts) {
    // Dropped parts and empty ranges produce no chunk.
    if (part.is_match || part.begin == part.end) continue;
    out.push_back({chunk.text.substr(part.begin, part.end - part.begin), chunk.at_sequence_start && part.begin == 0});
  }
}

template <typename Predicate>
void split_by_character(const Chunk& chunk, Predicate&& is_delimiter, SplitBehavior behavior, std::vector<Chunk>& out) {
  emit_parts(chunk, apply_behavior(segments_by_character(chunk.text, is_delimiter), behavior), out);
}

void split_bert(const Chunk& chunk, std::vector<Chunk>& out) {
  const std::string_view text = chunk.text;
  for_each_bert_word(text, [&](std::string_view word) {
    // Only the first word shares the text's start pointer, so only it can inherit
    // at_sequence_start.
    out.push_back({std::string(word), chunk.at_sequence_start && word.data() == text.data()});
    return true;
  });
}

// Runs of word characters and runs of other non-blank characters.
void split_whitespace_words(const Chunk& chunk, std::vector<Chunk>& out) {
  const std::string_view text = chunk.text;
  int run_kind = 0;  // 0: blank, 1: word characters, 2: anything else
  std::size_t run_begin = 0;
  auto flush = [&](std::size_t end) {
    // Blank runs are never emitted.
    if (run_kind != 0 && run_begin < end)
      out.push_back({std::string(text.substr(run_begin, end - run_begin)), chunk.at_sequence_start && run_begin == 0});
  };
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length;
    const char32_t c = unicode::decode_at(text, i, length);
    // Word characters are tested before whitespace, and everything else is kind 2, so "hi, there"
    // gives "hi", "," and "there".
    const int kind = unicode::is_word_character(c) ? 1 : unicode::is_whitespace(c) ? 0 : 2;
    if (kind != run_kind) {
      flush(i);
      run_kind = kind;
      run_begin = i;
    }
    i += length;
  }
  // Emits the last run, which has no following change of kind to flush it.
  flush(text.size());
}

void split_byte_level(const ByteLevelPreTokenizer& byte_level, const Chunk& chunk, std::vector<Chunk>& out) {
  Chunk prefixed = chunk;
  // The space is added to every chunk that lacks one, not only to the first chunk of a sequence.
  if (byte_level.add_prefix_space && (prefixed.text.empty() || prefixed.text.front() != ' '))
    prefixed.text.insert(prefixed.text.begin(), ' ');
  // Marks where this call's output starts so that only its own chunks are byte-encoded below.
  const std::size_t first_new = out.size();
  if (byte_level.use_regex) {
    // Splitting works on the unmapped text so the character classes see real letters and digits;
    // the byte mapping is applied afterwards.
    const std::vector<Segment> segments = segments_from_matches(prefixed.text, gpt2_words(prefixed.text));
    emit_parts(prefixed, apply_behavior(segments, SplitBehavior::kIsolated), out);
  } else if (!prefixed.text.empty()) {
    out.push_back(std::move(prefixed));
  }
  // Every byte of each piece, including each byte of a multi-byte UTF-8 character, becomes one
  // alphabet character.
  for (std::size_t k = first_new; k < out.size(); ++k) out[k].text = byte_level_encode(out[k].text);
}

void split_metaspace(const MetaspacePreTokenizer& metaspace, const Chunk& chunk, std::vector<Chunk>& out) {
  Chunk replaced{std::string(), chunk.at_sequence_start};
  replaced.text.reserve(chunk.text.size() + metaspace.replacement.size());
  // Only the ASCII space byte is replaced; other whitespace stays as it is.
  for (char ch : chunk.text) {
    if (ch == ' ') {
      replaced.text.append(metaspace.replacement);
    } else {
      replaced.text.push_back(ch);
    }
  }
  const bool starts_with_replacement = replaced.text.starts_with(metaspace.replacement);
  // kAlways prepends to every chunk and kFirst only to a chunk at sequence start; nothing is
  // prepended when the text already begins with the replacement.
  const bool prepend = !starts_with_replacement && (metaspace.prepend_scheme == PrependScheme::kAlways ||
                                                    (metaspace.prepend_scheme == PrependScheme::kFirst && chunk.at_sequence_start));
  if (prepend) replaced.text.insert(0, metaspace.replacement);
  if (!metaspace.split) {
    if (!replaced.text.empty()) out.push_back(std::move(replaced));
    return;
  }
  std::size_t replacement_length;
  // Splitting compares single code points, so only the first character of the replacement serves
  // as the delimiter.
  const char32_t replacement = unicode::decode_at(metaspace.replacement, 0, replacement_length);
  // Merging with the next part keeps each replacement attached to the word it precedes.
  split_by_character(replaced, [replacement](char32_t c) { return c == replacement; }, SplitBehavior::kMergedWithNext, out);
}

void pre_tokenize_chunk(const PreTokenizer& pre_tokenizer, const Chunk& chunk, std::vector<Chunk>& out);

struct ChunkVisitor {
  const Chunk& chunk;
  std::vector<Chunk>& out;
  void operator()(const BertPreTokenizer&) const { split_bert(chunk, out); }
  void operator()(const WhitespacePreTokenizer&) const { split_whitespace_words(chunk, out); }
  void operator()(const WhitespaceSplitPreTokenizer&) const {
    // Whitespace characters are dropped and every other run is kept.
    split_by_character(chunk, unicode::is_whitespace, SplitBehavior::kRemoved, out);
  }
  void operator()(const PunctuationPreTokenizer& punctuation) const {
    split_by_character(chunk, is_bert_punctuation, punctuation.behavior, out);
  }
  void operator()(const DigitsPreTokenizer& digits) const {
    // With individual_digits each digit stays apart; otherwise each run of digits stays together.
    // Non-digit text is kept either way.
    split_by_character(chunk, unicode::is_numeric,
                       digits.individual_digits ? SplitBehavior::kIsolated : SplitBehavior::kContiguous, out);
  }
  void operator()(const CharDelimiterSplitPreTokenizer& delimiter) const {
    split_by_character(chunk, [d = delimiter.delimiter](char32_t c) { return c == d; }, SplitBehavior::kRemoved, out);
  }
  void operator()(const SplitPreTokenizer& split) const {
    // invert swaps which segments count as delimiters before the configured behavior is applied.
    std::vector<Segment> segments = segments_from_matches(chunk.text, find_pattern(split.pattern, chunk.text));
    if (split.invert)
      for (Segment& segment : segments) segment.is_match = !segment.is_match;
    emit_parts(chunk, apply_behavior(std::move(segments), split.behavior), out);
  }
  void operator()(const ByteLevelPreTokenizer& byte_level) const { split_byte_level(byte_level, chunk, out); }
  void operator()(const MetaspacePreTokenizer& metaspace) const { split_metaspace(metaspace, chunk, out); }
  void operator()(const PreTokenizerSequence& sequence) const {
    // Runs the steps on a private list, so results reach out only after every step has finished.
    std::vector<Chunk> current{chunk};
    for (const PreTokenizer& step : sequence.steps) pre_tokenize(step, current);
    for (Chunk& part : current) out.push_back(std::move(part));
  }
};

void pre_tokenize_chunk(const PreTokenizer& pre_tokenizer, const Chunk& chunk, std::vector<Chunk>& out) {
  std::visit(ChunkVisitor{chunk, out}, pre_tokenizer);
}

}  // namespace

// Alternatives of the pattern, in order: the contractions 's 't 're 've 'm
// 'll 'd; an optional blank then a run of letters, of numbers, or of other
// non-blank characters; a blank run not followed by a non-blank (so a blank
// run before a word leaves its last blank to that word); any blank run.
std::vector<ByteRange> gpt2_words(std::string_view text) {
  std::vector<ByteRange> words;
  std::size_t at = 0;
  while (at < text.size()) {
    // Contractions are tested first and only in lowercase ASCII; an apostrophe that starts none
    // falls through to the general rules.
    if (text[at] == '\'' && at + 1 < text.size()) {
      const char next = text[at + 1];
      if (next == 's' || next == 't' || next == 'm' || next == 'd') {
        words.push_back({at, at + 2});
        at += 2;
        continue;
      }
      if (at + 2 < text.size()) {
        const std::string_view pair = text.substr(at + 1, 2);
        if (pair == "re" || pair == "ve" || pair == "ll") {
          words.push_back({at, at + 3});
          at += 3;
          continue;
        }
      }
    }
    std::size_t length;
    std::size_t body = at;
    Gpt2Class kind = gpt2_class(code_point_at(text, at, length));
    // Only an ASCII space can join the following run; a space before a letter, digit or symbol is
    // absorbed into that run.
    if (text[at] == ' ' && at + 1 < text.size()) {
      std::size_t next_length;
      const Gpt2Class next_kind = gpt2_class(code_point_at(text, at + 1, next_length));
      if (next_kind != Gpt2Class::kSpace) {
        body = at + 1;
        kind = next_kind;
      }
    }
    if (kind != Gpt2Class::kSpace) {
      // The run's class comes from body but the range starts at at, so " 42" stays one range that
      // includes its space.
      const std::size_t end = end_of_run(text, body, kind);
      words.push_back({at, end});
      at = end;
      continue;
    }
    // For "a  b" the blank run starting at 1 stops before the space at 2, giving " " and then "
    // b".
    std::size_t end = at;
    std::size_t last_start = at;
    while (end < text.size()) {
      std::size_t space_length;
      if (gpt2_class(code_point_at(text, end, space_length)) != Gpt2Class::kSpace) break;
      last_start = end;
      end += space_length;
    }
    // Backing off one character lets the next word take its blank.
    const std::size_t run_end = (end < text.size() && last_start > at) ? last_start : end;
    words.push_back({at, run_end});
    at = run_end;
  }
  return words;
}

std::string byte_level_encode(std::string_view text) {
  const auto& alphabet = byte_level_alphabet();
  std::string out;
  // Every mapped code point is below U+0800, so each alphabet entry is at most two UTF-8 bytes and
  // this reservation always suffices.
  out.reserve(text.size() * 2);
  for (char ch : text) out.append(alphabet[static_cast<unsigned char>(ch)]);
  return out;
}

void pre_tokenize(const PreTokenizer& pre_tokenizer, std::vector<Chunk>& chunks) {
  std::vector<Chunk> out;
  out.reserve(chunks.size() * 4);
  for (const Chunk& chunk : chunks) {
    // Empty chunks are skipped here, so no splitter ever receives empty text.
    if (chunk.text.empty()) continue;
    pre_tokenize_chunk(pre_tokenizer, chunk, out);
  }
  // The input list is replaced by the pieces, not appended to.
  chunks = std::move(out);
}

}  // namespace kestrimund::tokenizer
