/*
 * Walks UTF-8 byte by byte and answers the character-class, case, normalization and grapheme
 * questions the tokenizer asks. ASCII is handled by hand-written tests, and every code point at or
 * above U+0080 is answered by ICU. is_valid_utf8 is the strict check, while decode_at, lowercase
 * and count_code_points assume text that already passed it. The functions that call ICU fall back
 * to returning their input unchanged, or one cluster per code point, when ICU reports a failure.
 */
#include "ml/tokenizer/unicode.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>

#include <memory>

namespace kestrimund::tokenizer::unicode {

// Accepts only shortest-form sequences of one to four bytes. The lead byte picks the length and
// the payload bits, each following byte must be 10xxxxxx, and the assembled value is then
// range-checked. Example: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9, which is at least
// 0x80, so it passes. C0 80 assembles to 0, below 0x80, and fails as overlong.
bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length;
    char32_t min_value;
    char32_t value;
    if ((lead >> 5) == 0x6) {
      length = 2, min_value = 0x80, value = lead & 0x1F;
    } else if ((lead >> 4) == 0xE) {
      length = 3, min_value = 0x800, value = lead & 0x0F;
    } else if ((lead >> 3) == 0x1E) {
      length = 4, min_value = 0x10000, value = lead & 0x07;
    } else {
      // Continuation bytes (10xxxxxx) and the bytes F8 to FF cannot start a sequence.
      return false;
    }
    // A sequence cut off by the end of the text is invalid.
    if (i + length > n) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto cont = static_cast<unsigned char>(text[i + k]);
      if ((cont >> 6) != 0x2) return false;
      value = (value << 6) | (cont & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if (value < min_value || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// Only a sequence truncated by the end of the text is caught here. It yields U+FFFD with length 1,
// so the caller still advances one byte.
char32_t decode_at(std::string_view text, std::size_t pos, std::size_t& length) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  length = sequence_length(lead);
  if (length == 1) return lead;
  if (pos + length > text.size()) {
    length = 1;
    return 0xFFFD;
  }
  // The lead byte keeps 5, 4 or 3 payload bits for sequences of 2, 3 or 4 bytes, and each
  // continuation byte adds 6 more.
  char32_t value = length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
  for (std::size_t k = 1; k < length; ++k) value = (value << 6) | (static_cast<unsigned char>(text[pos + k]) & 0x3F);
  return value;
}

// The length branch is chosen by value alone: below 0x80 one byte, below 0x800 two, below 0x10000
// three, otherwise four.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Counts every byte that is not a continuation byte (10xxxxxx), which equals the number of code
// points for valid UTF-8. For example, C3 A9 21 gives 2.
std::size_t count_code_points(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

namespace {

UChar32 as_icu(char32_t c) { return static_cast<UChar32>(c); }

bool category_in(char32_t c, uint32_t mask) { return (U_GET_GC_MASK(as_icu(c)) & mask) != 0; }

}  // namespace

bool is_whitespace(char32_t c) {
  // ASCII white space is the space plus the controls 0x09 to 0x0D (tab, line feed, vertical tab,
  // form feed, carriage return).
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return u_isUWhiteSpace(as_icu(c));
}

bool is_alphabetic(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return u_hasBinaryProperty(as_icu(c), UCHAR_ALPHABETIC);
}

bool is_numeric(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  // Nd, Nl and No cover decimal digits, letter numbers and other numbers such as superscripts.
  return category_in(c, U_GC_ND_MASK | U_GC_NL_MASK | U_GC_NO_MASK);
}

bool is_letter(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return category_in(c, U_GC_L_MASK);
}

bool is_ascii_punctuation(char32_t c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

bool is_punctuation(char32_t c) {
  if (c < 0x80) {
    // Only the ASCII characters of general category P*; $+<=>^`|~ are symbols.
    switch (c) {
      case '$': case '+': case '<': case '=': case '>': case '^': case '`': case '|': case '~':
        return false;
      default:
        return is_ascii_punctuation(c);
    }
  }
  return category_in(c, U_GC_P_MASK);
}

bool is_other(char32_t c) {
  // Below 0x80 the C* class is exactly the controls 0x00 to 0x1F and 0x7F.
  if (c < 0x80) return c < 0x20 || c == 0x7F;
  return category_in(c, U_GC_C_MASK);
}

bool is_nonspacing_mark(char32_t c) {
  if (c < 0x80) return false;
  return category_in(c, U_GC_MN_MASK);
}

bool is_word_character(char32_t c) {
  if (c < 0x80) return is_alphabetic(c) || is_numeric(c) || c == '_';
  // Beyond ASCII, a word character is Alphabetic, a mark, a decimal digit, connector punctuation
  // or a join control.
  return u_hasBinaryProperty(as_icu(c), UCHAR_ALPHABETIC) || category_in(c, U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK) ||
         u_hasBinaryProperty(as_icu(c), UCHAR_JOIN_CONTROL);
}

bool is_cjk_ideograph(char32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x20000 && c <= 0x2A6DF) ||
         (c >= 0x2A700 && c <= 0x2B73F) || (c >= 0x2B740 && c <= 0x2B81F) || (c >= 0x2B920 && c <= 0x2CEAF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x2F800 && c <= 0x2FA1F);
}

void append_lowercase(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
    return;
  }
  // The code point is first written as UTF-16 (one or two units) because u_strToLower works on
  // UTF-16. The empty locale string selects the root rules.
  UChar source[2];
  int32_t source_length = 0;
  U16_APPEND_UNSAFE(source, source_length, as_icu(c));
  UChar lowered[8];
  UErrorCode status = U_ZERO_ERROR;
  // The code point is lowered alone, with no neighbours, so no context-dependent mapping can
  // apply. One code point may expand to several units, and 8 is the buffer's capacity.
  const int32_t lowered_length = u_strToLower(lowered, 8, source, source_length, "", &status);
  // On an ICU error, or when the result would not fit in 8 units, the code point is kept
  // unchanged.
  if (U_FAILURE(status) || lowered_length > 8) {
    append_utf8(out, c);
    return;
  }
  for (int32_t i = 0; i < lowered_length;) {
    UChar32 mapped;
    // U16_NEXT rejoins surrogate pairs, so each lowered code point is re-encoded as UTF-8.
    U16_NEXT(lowered, i, lowered_length, mapped);
    append_utf8(out, static_cast<char32_t>(mapped));
  }
}

std::string lowercase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length;
    const char32_t c = decode_at(text, i, length);
    append_lowercase(out, c);
    i += length;
  }
  return out;
}

std::string to_normal_form(std::string_view text, NormalForm form) {
  // Every normal form leaves ASCII alone.
  if (is_ascii(text)) return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = nullptr;
  switch (form) {
    case NormalForm::kNfc: normalizer = icu::Normalizer2::getNFCInstance(status); break;
    case NormalForm::kNfd: normalizer = icu::Normalizer2::getNFDInstance(status); break;
    case NormalForm::kNfkc: normalizer = icu::Normalizer2::getNFKCInstance(status); break;
    case NormalForm::kNfkd: normalizer = icu::Normalizer2::getNFKDInstance(status); break;
  }
  // If ICU cannot supply the normalizer, the text is returned unnormalized.
  if (U_FAILURE(status) || normalizer == nullptr) return std::string(text);
  // Most texts already are in the asked form; checking is cheaper than converting.
  if (normalizer->isNormalizedUTF8(text, status) &&
      U_SUCCESS(status))
    return std::string(text);
  status = U_ZERO_ERROR;
  const icu::UnicodeString source =
      icu::UnicodeString::fromUTF8(text);
  const icu::UnicodeString normalized = normalizer->normalize(source, status);
  // A conversion error also leaves the text as it was.
  if (U_FAILURE(status)) return std::string(text);
  std::string out;
  normalized.toUTF8String(out);
  return out;
}

std::vector<std::size_t> grapheme_boundaries(std::string_view text) {
  std::vector<std::size_t> boundaries;
  boundaries.push_back(0);
  // An empty text has the single boundary 0, which is also its size.
  if (text.empty()) return boundaries;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> iterator(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  if (U_FAILURE(status) || !iterator) {
    if (utext != nullptr) utext_close(utext);
    // Without a break iterator fall back to one cluster per code point.
    for (std::size_t i = 0; i < text.size();) {
      // std::min caps a lead byte whose sequence would run past the end, so the last boundary is
      // text.size().
      i += sequence_length(static_cast<unsigned char>(text[i]));
      boundaries.push_back(std::min(i, text.size()));
    }
    return boundaries;
  }
  // The iterator reads the UTF-8 through UText directly, so the positions it returns are byte
  // offsets into text.
  iterator->setText(utext, status);
  for (int32_t position = iterator->next(); position != icu::BreakIterator::DONE; position = iterator->next())
    boundaries.push_back(static_cast<std::size_t>(position));
  utext_close(utext);
  // Guarantees the closing boundary even if the iterator stops short of the end.
  if (boundaries.back() != text.size()) boundaries.push_back(text.size());
  return boundaries;
}

}  // namespace kestrimund::tokenizer::unicode
