#include "saturation/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "fol/internal_error.h"

namespace kestrimund {

namespace {

// Bytes a JSON string cannot hold as they are: the controls, the quotation
// mark and the reverse solidus.
constexpr bool needs_escape(unsigned char byte) { return byte < 0x20 || byte == '"' || byte == '\\'; }

// Whether any byte of the word is a control, a quotation mark or a reverse
// solidus; bytes from 0x80 never match. Each test is the exact "has a zero
// byte" test on a transformed word.
constexpr bool word_needs_escape(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const auto has_zero = [](std::uint64_t v) { return ((v - kOnes) & ~v & kHighs) != 0; };
  const bool control = ((word - 0x20 * kOnes) & ~word & kHighs) != 0;
  return control || has_zero(word ^ ('"' * kOnes)) || has_zero(word ^ ('\\' * kOnes));
}

#if defined(__SSE2__)
// Whether any of the sixteen bytes at `p` needs an escape: a byte below 0x20
// is its own unsigned minimum with 0x1f.
bool block_needs_escape(const char* p) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1f)), bytes);
  const __m128i quote = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'));
  const __m128i backslash = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'));
  return _mm_movemask_epi8(_mm_or_si128(control, _mm_or_si128(quote, backslash))) != 0;
}
#endif

template <typename Out>
void append_escaped_byte(Out& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (byte) {
    case '"': out.put(std::string_view("\\\"", 2)); break;
    case '\\': out.put(std::string_view("\\\\", 2)); break;
    case '\b': out.put(std::string_view("\\b", 2)); break;
    case '\f': out.put(std::string_view("\\f", 2)); break;
    case '\n': out.put(std::string_view("\\n", 2)); break;
    case '\r': out.put(std::string_view("\\r", 2)); break;
    case '\t': out.put(std::string_view("\\t", 2)); break;
    default: {
      const char escaped[6] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
      out.put(std::string_view(escaped, sizeof escaped));
    }
  }
}

// Appends to a plain string, which grows by itself.
struct StringSink {
  std::string& out;
  void reserve(std::size_t) {}
  void put(char c) { out.push_back(c); }
  void put(std::string_view text) { out.append(text); }
};

template <typename Out>
void append_json_string_to(Out& out, std::string_view text) {
  // Names and keys rarely need an escape: copy the runs between escapes whole.
  out.reserve(text.size() + 2);
  out.put('"');
  const char* run = text.data();
  const char* const end = text.data() + text.size();
  const char* p = run;
  while (p != end) {
#if defined(__SSE2__)
    // Clause texts are long: sixteen bytes at a time where none needs an escape.
    if (end - p >= 16 && !block_needs_escape(p)) {
      p += 16;
      continue;
    }
#endif
    // Eight bytes at a time where none of them needs an escape.
    std::uint64_t word;
    if (end - p >= 8 && (std::memcpy(&word, p, 8), !word_needs_escape(word))) {
      p += 8;
      continue;
    }
    const auto byte = static_cast<unsigned char>(*p);
    if (needs_escape(byte)) {
      out.put(std::string_view(run, static_cast<std::size_t>(p - run)));
      // Room for the longest escape, the rest and the closing quote.
      out.reserve(6 + static_cast<std::size_t>(end - p));
      append_escaped_byte(out, byte);
      run = p + 1;
    }
    ++p;
  }
  out.put(std::string_view(run, static_cast<std::size_t>(end - run)));
  out.put('"');
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  StringSink sink{out};
  append_json_string_to(sink, text);
}

void append_json_string(StringCursor& out, std::string_view text) { append_json_string_to(out, text); }

void append_json_double(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // The scientific form of the shortest round-trip conversion gives the
  // significant digits and the decimal exponent; the layout is ours.
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  if (error != std::errc()) throw InternalError("double conversion failed");
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  if (!text.empty() && text.front() == '-') {
    out.push_back('-');
    text.remove_prefix(1);
  }
  const std::size_t e_pos = text.find('e');
  if (e_pos == std::string_view::npos) throw InternalError("double conversion without exponent");
  // At most 17 significant digits.
  char digit_buffer[32];
  std::size_t digit_length = 0;
  for (char ch : text.substr(0, e_pos)) {
    if (ch == '.') continue;
    if (digit_length == sizeof digit_buffer) throw InternalError("double conversion with too many digits");
    digit_buffer[digit_length++] = ch;
  }
  const std::string_view digits(digit_buffer, digit_length);
  int exponent = 0;
  {
    std::string_view exp_text = text.substr(e_pos + 1);
    const bool negative = !exp_text.empty() && exp_text.front() == '-';
    if (!exp_text.empty() && (exp_text.front() == '-' || exp_text.front() == '+')) exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
    if (negative) exponent = -exponent;
  }
  const int digit_count = static_cast<int>(digits.size());
  if (exponent >= -5 && exponent <= 15) {
    if (exponent < 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    } else if (exponent + 1 >= digit_count) {
      out += digits;
      out.append(static_cast<std::size_t>(exponent + 1 - digit_count), '0');
      out += ".0";
    } else {
      out += digits.substr(0, static_cast<std::size_t>(exponent + 1));
      out.push_back('.');
      out += digits.substr(static_cast<std::size_t>(exponent + 1));
    }
    return;
  }
  out.push_back(digits[0]);
  if (digit_count > 1) {
    out.push_back('.');
    out += digits.substr(1);
  }
  out.push_back('e');
  out.push_back(exponent < 0 ? '-' : '+');
  out += std::to_string(std::abs(exponent));
}

std::string format_json_double(double value) {
  std::string out;
  append_json_double(out, value);
  return out;
}

void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!scopes_.empty() && scopes_.back() == Scope::Object) throw InternalError("JSON value without a key inside an object");
  if (need_comma_) out_.push_back(',');
  need_comma_ = true;
}

JsonWriter& JsonWriter::begin_object() {
  before_value();
  out_.push_back('{');
  scopes_.push_back(Scope::Object);
  need_comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::begin_array() {
  before_value();
  out_.push_back('[');
  scopes_.push_back(Scope::Array);
  need_comma_ = false;
  return *this;
}

void JsonWriter::close(Scope scope, char bracket) {
  if (scopes_.empty() || scopes_.back() != scope || after_key_) throw InternalError("JSON nesting mismatch");
  scopes_.pop_back();
  out_.push_back(bracket);
  need_comma_ = true;
}

JsonWriter& JsonWriter::end_object() {
  close(Scope::Object, '}');
  return *this;
}

JsonWriter& JsonWriter::end_array() {
  close(Scope::Array, ']');
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  if (scopes_.empty() || scopes_.back() != Scope::Object || after_key_) throw InternalError("JSON key outside an object");
  if (need_comma_) out_.push_back(',');
  need_comma_ = true;
  append_json_string(out_, name);
  out_.push_back(':');
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
  before_value();
  append_json_string(out_, text);
  return *this;
}

JsonWriter& JsonWriter::unsigned_integer(std::uint64_t value) {
  before_value();
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out_.append(buffer, result.ptr);
  return *this;
}

JsonWriter& JsonWriter::raw_value(std::string_view json) {
  before_value();
  // `json` may be a view into this writer's own text: append copes with
  // that, also when it has to grow the buffer.
  out_.append(json);
  return *this;
}

JsonWriter& JsonWriter::floating(double value) {
  before_value();
  append_json_double(out_, value);
  return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::null() {
  before_value();
  out_ += "null";
  return *this;
}

std::string JsonWriter::take() {
  if (!scopes_.empty() || after_key_) throw InternalError("JSON text taken before it is complete");
  std::string result = std::move(out_);
  out_.clear();
  need_comma_ = false;
  return result;
}

}  // namespace kestrimund
