#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 walking and the character classes of the TPTP reader. Properties
// above ASCII come from ICU.
namespace kestrimund::tptp_chars {

inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes the character at text[pos] and stores its byte length in
// `length`. An ill-formed sequence decodes as U+FFFD of length 1, so that
// walking always makes progress, even over bytes that are not UTF-8.
char32_t decode(std::string_view text, std::size_t pos, std::size_t& length);

bool is_valid_utf8(std::string_view text);

// Space, tab, line feed, carriage return: the grammar's whitespace.
inline bool is_grammar_space(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool is_lowercase_letter(char32_t c);  // a-z or Lowercase above ASCII
bool is_uppercase_letter(char32_t c);  // A-Z or Uppercase above ASCII
bool is_letter(char32_t c);            // Alphabetic
bool is_numeric(char32_t c);           // 0-9 or general category Nd, Nl, No
inline bool is_word_character(char32_t c) { return c == '_' || is_letter(c) || is_numeric(c); }
bool is_white_space(char32_t c);       // White_Space, for trimming lines

// Drops White_Space characters at the start.
std::string_view skip_white_space(std::string_view text);

// Drops White_Space characters at both ends.
std::string_view trim_white_space(std::string_view text);

}  // namespace kestrimund::tptp_chars
