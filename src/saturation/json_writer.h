#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fol/string_cursor.h"

namespace kestrimund {

// Appends `text` as a JSON string: the quotation mark and the reverse solidus
// escaped, \b \f \n \r \t for those controls, other bytes below 0x20 as
// \u00XX, every other byte (UTF-8 included) as it is.
void append_json_string(std::string& out, std::string_view text);
void append_json_string(StringCursor& out, std::string_view text);

// Appends the shortest decimal text that reads back as `value`: positional
// with at least one digit after the point when the decimal exponent of the
// first significant digit lies in [-5, 15] (0.0, 0.25, 0.000015), otherwise
// with a signed exponent (1.5e-7, 2e-6, 1e+16); a value that is not finite
// as null.
void append_json_double(std::string& out, double value);
std::string format_json_double(double value);

// A compact JSON writer: no blanks, keys in the order they are written.
// The writer places the commas; the caller keeps objects and arrays nested
// properly (a mismatch throws InternalError).
class JsonWriter {
 public:
  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  JsonWriter& key(std::string_view name);

  JsonWriter& string(std::string_view text);
  JsonWriter& unsigned_integer(std::uint64_t value);
  JsonWriter& floating(double value);
  JsonWriter& boolean(bool value);
  JsonWriter& null();
  // Appends text that already is one complete JSON value, such as a part of
  // text() written before: a writer repeating a value copies it instead of
  // writing it again.
  JsonWriter& raw_value(std::string_view json);

  void reserve(std::size_t bytes) { out_.reserve(bytes); }
  std::size_t size() const { return out_.size(); }

  const std::string& text() const { return out_; }
  std::string take();

 private:
  enum class Scope : std::uint8_t { Object, Array };
  void before_value();
  void close(Scope scope, char bracket);

  std::string out_;
  std::vector<Scope> scopes_;
  bool need_comma_ = false;
  bool after_key_ = false;
};

}  // namespace kestrimund
