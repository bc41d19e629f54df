#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// UTF-8 walking and the Unicode character classes the tokenizer components
// rely on. Classes follow the definitions the tokenizer.json format was
// written against (Rust's char methods); the data comes from ICU.
namespace kestrimund::tokenizer::unicode {

bool is_valid_utf8(std::string_view text);

// Length of the sequence introduced by this lead byte (1 for invalid leads so
// that callers always make progress).
inline std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 1;
}

// Decodes the code point starting at text[pos]; text must be valid UTF-8.
char32_t decode_at(std::string_view text, std::size_t pos, std::size_t& length);

void append_utf8(std::string& out, char32_t code_point);

std::size_t count_code_points(std::string_view text);

bool is_whitespace(char32_t c);         // White_Space
bool is_alphabetic(char32_t c);         // Alphabetic
bool is_numeric(char32_t c);            // Nd, Nl, No (also what \p{N} matches)
bool is_letter(char32_t c);             // L* (what \p{L} matches)
bool is_punctuation(char32_t c);        // P*
bool is_ascii_punctuation(char32_t c);  // ASCII symbols and punctuation
bool is_other(char32_t c);              // C* (controls, format, unassigned, ...)
bool is_nonspacing_mark(char32_t c);    // Mn
bool is_word_character(char32_t c);     // what \w matches
bool is_cjk_ideograph(char32_t c);      // the ranges BERT isolates as words

// Full lowercase mapping of one code point, without context-dependent rules
// (a capital sigma always becomes a medial sigma).
void append_lowercase(std::string& out, char32_t c);
std::string lowercase(std::string_view text);

enum class NormalForm { kNfc, kNfd, kNfkc, kNfkd };
std::string to_normal_form(std::string_view text, NormalForm form);

// Byte offsets of extended grapheme cluster boundaries, including 0 and
// text.size().
std::vector<std::size_t> grapheme_boundaries(std::string_view text);

inline bool is_ascii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace kestrimund::tokenizer::unicode
