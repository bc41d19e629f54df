/*
 * Cuts text into spans that are either added tokens or text still bound for the normal pipeline.
 * The constructor files each pattern's index under its first byte and orders each bucket longest
 * first. split walks left to right and takes, at the first position where any pattern matches, the
 * longest pattern there. It then applies single_word, lstrip and rstrip to that match and emits it
 * together with the unmatched stretches between matches. Word-character and whitespace tests
 * decode UTF-8 through the unicode helpers.
 */
#include <algorithm>

#include "ml/tokenizer/components.h"

namespace kestrimund::tokenizer {

namespace {

// Steps back over UTF-8 continuation bytes (10xxxxxx) to the first byte of the last code point
// before decoding it.
bool ends_with_word_character(std::string_view text) {
  if (text.empty()) return false;
  std::size_t start = text.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  std::size_t length;
  return unicode::is_word_character(unicode::decode_at(text, start, length));
}

bool starts_with_word_character(std::string_view text) {
  if (text.empty()) return false;
  std::size_t length;
  return unicode::is_word_character(unicode::decode_at(text, 0, length));
}

}  // namespace

AddedTokenMatcher::AddedTokenMatcher(std::vector<AddedToken> tokens, std::vector<std::string> patterns)
    : tokens_(std::move(tokens)), patterns_(std::move(patterns)), by_first_byte_(256) {
  // Empty patterns are never filed under a byte, so they can never match.
  for (uint32_t i = 0; i < patterns_.size(); ++i) {
    if (patterns_[i].empty()) continue;
    by_first_byte_[static_cast<unsigned char>(patterns_[i][0])].push_back(i);
  }
  for (auto& candidates : by_first_byte_) {
    // stable_sort keeps patterns of equal length in their given order, so among them the earlier
    // token wins.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](uint32_t a, uint32_t b) { return patterns_[a].size() > patterns_[b].size(); });
  }
}

void AddedTokenMatcher::split(std::string_view text, std::vector<TextSpan>& spans) const {
  // Empty input still yields one empty span for the pipeline.
  if (text.empty()) {
    spans.push_back({0, 0, std::nullopt});
    return;
  }
  std::size_t start_offset = 0;  // end of what has been emitted so far
  std::size_t search_from = 0;
  while (search_from < text.size() && !patterns_.empty()) {
    // Leftmost match, longest at that position.
    std::size_t match_begin = text.size();
    std::size_t match_end = 0;
    uint32_t match_index = 0;
    // The outer loop stops at the first position with a hit, and buckets are longest first. With
    // patterns "<s>" and "<s>x" in "a<s>x", the match is at 1 with length 4.
    for (std::size_t at = search_from; at < text.size() && match_begin == text.size(); ++at) {
      for (uint32_t index : by_first_byte_[static_cast<unsigned char>(text[at])]) {
        if (text.substr(at).starts_with(patterns_[index])) {
          match_begin = at;
          match_end = at + patterns_[index].size();
          match_index = index;
          break;
        }
      }
    }
    // No pattern occurs further on; the rest is emitted after the loop.
    if (match_begin == text.size()) break;
    // The search resumes after this match even if the match is rejected below.
    search_from = match_end;
    // A match that begins inside text already emitted, which happens when an rstrip widened the
    // previous span, is dropped.
    if (match_begin < start_offset) continue;

    const AddedToken& token = tokens_[match_index];
    std::size_t begin = match_begin;
    std::size_t end = match_end;
    if (token.single_word) {
      const bool blank_before = begin == 0 || !ends_with_word_character(text.substr(0, begin));
      const bool blank_after = end == text.size() || !starts_with_word_character(text.substr(end));
      if (!blank_before || !blank_after) continue;
    }
    if (token.lstrip) {
      std::size_t new_begin = begin;
      while (new_begin > 0) {
        std::size_t previous = new_begin - 1;
        while (previous > 0 && (static_cast<unsigned char>(text[previous]) & 0xC0) == 0x80) --previous;
        std::size_t length;
        if (!unicode::is_whitespace(unicode::decode_at(text, previous, length))) break;
        new_begin = previous;
      }
      // Blanks already taken by the previous match stay with it.
      begin = std::max(new_begin, start_offset);
    }
    if (token.rstrip) {
      while (end < text.size()) {
        std::size_t length;
        if (!unicode::is_whitespace(unicode::decode_at(text, end, length))) break;
        end += length;
      }
    }
    // The gap before the token goes to the pipeline as plain text.
    if (begin > start_offset) spans.push_back({start_offset, begin, std::nullopt});
    spans.push_back({begin, end, token.id});
    start_offset = end;
  }
  // Text after the last match, or the whole text when nothing matched.
  if (start_offset != text.size()) spans.push_back({start_offset, text.size(), std::nullopt});
}

}  // namespace kestrimund::tokenizer
