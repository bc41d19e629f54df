/*
 * Decodes UTF-8 one character at a time and classifies characters for the TPTP reader, answering
 * ASCII with fixed ranges and anything above ASCII with ICU properties. The decoder turns every
 * ill-formed byte into a one-byte U+FFFD, so the validity check, the classifiers and the two
 * trimming helpers can all walk any byte string without stalling.
 */
#include "parser/tptp_chars.h"

#include <unicode/uchar.h>

namespace kestrimund::tptp_chars {

char32_t decode(std::string_view text, std::size_t pos, std::size_t& length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(pos);
  length = 1;
  if (lead < 0x80) return lead;
  std::size_t need;
  char32_t value;
  char32_t minimum;
  // Leads 0xC0 and 0xC1 can only start overlong forms and are rejected here, as are continuation
  // bytes and leads above 0xF4.
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3, value = lead & 0x07, minimum = 0x10000;
  } else {
    return kReplacement;
  }
  // The last needed byte is text[pos + need], so it must lie inside the text.
  if (pos + need >= text.size()) return kReplacement;
  for (std::size_t i = 1; i <= need; ++i) {
    unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return kReplacement;
    // For E2 82 AC the value goes 0x2, then 0x82, then 0x20AC, the euro sign, with length 3.
    value = (value << 6) | (b & 0x3F);
  }
  // Rejects overlong three- and four-byte forms, values past the Unicode range and UTF-16
  // surrogates; `length` stays 1 in each case.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return kReplacement;
  length = need + 1;
  return value;
}

bool is_valid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    std::size_t length;
    char32_t c = decode(text, pos, length);
    // A literal U+FFFD in the text is three bytes long; the marker of an
    // ill-formed sequence is one byte long.
    if (c == kReplacement && length == 1) return false;
    pos += length;
  }
  return true;
}

bool is_lowercase_letter(char32_t c) {
  if (c < 128) return c >= 'a' && c <= 'z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE);
}

bool is_uppercase_letter(char32_t c) {
  if (c < 128) return c >= 'A' && c <= 'Z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}

bool is_letter(char32_t c) {
  if (c < 128) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_numeric(char32_t c) {
  if (c < 128) return c >= '0' && c <= '9';
  // Letter numbers such as Roman numerals and other numbers such as superscripts count as numeric
  // too.
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

bool is_white_space(char32_t c) {
  if (c < 128) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

std::string_view skip_white_space(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t length;
    char32_t c = decode(text, start, length);
    if (!is_white_space(c)) break;
    start += length;
  }
  return text.substr(start);
}

std::string_view trim_white_space(std::string_view text) {
  text = skip_white_space(text);
  std::size_t start = 0;
  std::size_t end = text.size();
  while (end > start) {
    // Step back to the first byte of the last character.
    std::size_t begin = end - 1;
    while (begin > start && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80 && end - begin < 4) --begin;
    std::size_t length;
    char32_t c = decode(text, begin, length);
    if (begin + length != end) {
      // Not one well-formed character: the last byte stands alone.
      begin = end - 1;
      // A stray byte decodes as U+FFFD, which is not white space, so trimming stops there.
      c = decode(text, begin, length);
    }
    if (!is_white_space(c)) break;
    end = begin;
  }
  return text.substr(start, end - start);
}

}  // namespace kestrimund::tptp_chars
