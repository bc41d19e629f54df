/*
 * Tests the JSON output helpers. format_json_double gives the shortest text for a double and null
 * for non-finite values. append_json_string escapes text, both into a std::string and through a
 * StringCursor. JsonWriter produces compact output and throws InternalError on calls that do not
 * fit the open container.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "fol/internal_error.h"
#include "saturation/json_writer.h"

namespace kestrimund {
namespace {

// Integral values keep a trailing .0. Values below 1e-5, and from 1e16 upward, switch to an
// exponent with no leading zeros and an explicit + sign for positive exponents. 0.1 prints as 0.1,
// while 0.1 + 0.2 needs 17 digits to read back as the same double.
TEST(JsonDouble, ShortestFormTable) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {2.0, "2.0"},
      {3.0, "3.0"},
      {0.25, "0.25"},
      {12.5, "12.5"},
      {-12.5, "-12.5"},
      {1.5e-6, "1.5e-6"},
      {2e-6, "2e-6"},
      {1.5e-7, "1.5e-7"},
      {0.000015, "0.000015"},
      {1e-5, "0.00001"},
      {1.25e-5, "0.0000125"},
      {9.999e-6, "9.999e-6"},
      {1e+16, "1e+16"},
      {1.5e16, "1.5e+16"},
      {1e15, "1000000000000000.0"},
      {123456789012345.0, "123456789012345.0"},
      {1234567890123456.0, "1234567890123456.0"},
      {12345678901234567.0, "1.2345678901234568e+16"},
      {0.1, "0.1"},
      {0.3, "0.3"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0 / 3.0, "0.3333333333333333"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {1e100, "1e+100"},
      {0.03136995108798146, "0.03136995108798146"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_json_double(c.value), c.text) << c.text;
    if (std::string(c.text) != "-0.0") {
      EXPECT_EQ(std::strtod(c.text, nullptr), c.value) << c.text << " does not read back";
    }
  }
}

// JSON has no literal for infinity or NaN, so all three values become null.
TEST(JsonDouble, NonFiniteIsNull) {
  EXPECT_EQ(format_json_double(std::numeric_limits<double>::infinity()), "null");
  EXPECT_EQ(format_json_double(-std::numeric_limits<double>::infinity()), "null");
  EXPECT_EQ(format_json_double(std::numeric_limits<double>::quiet_NaN()), "null");
}

TEST(JsonString, Escapes) {
  struct Case {
    std::string text;
    std::string json;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"a\"b", "\"a\\\"b\""},
      {"a\\b", "\"a\\\\b\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {std::string("\x01\x1f", 2), "\"\\u0001\\u001f\""},
      {std::string(1, '\0'), "\"\\u0000\""},
      {"/", "\"/\""},
      {"\x7f", "\"\x7f\""},
      {"p(a) \u2228 \u22A5", "\"p(a) \u2228 \u22A5\""},
      // Long texts are scanned in blocks: escapes late in a block and in the
      // tail, and UTF-8 bytes (not escaped) beside them.
      {"p(X) \u2228 q(a_long_constant_name,\"b\") \u2228 r\x1f",
       "\"p(X) \u2228 q(a_long_constant_name,\\\"b\\\") \u2228 r\\u001f\""},
      {std::string(31, 'x') + "\\" + std::string(16, 'y'), "\"" + std::string(31, 'x') + "\\\\" + std::string(16, 'y') + "\""},
      // Every byte escaped: six times the text's length.
      {std::string(12, '\x01'), "\"\\u0001\\u0001\\u0001\\u0001\\u0001\\u0001\\u0001\\u0001\\u0001\\u0001\\u0001\\u0001\""},
  };
  for (const Case& c : cases) {
    std::string out = "[";
    append_json_string(out, c.text);
    EXPECT_EQ(out, std::string("[") + c.json);
    // Through a cursor that starts with no room at all.
    std::string written = "[";
    {
      // The inner scope ends the cursor's life before written is compared.
      StringCursor cursor(written, 0);
      append_json_string(cursor, c.text);
    }
    EXPECT_EQ(written, std::string("[") + c.json);
  }
}

TEST(JsonWriter, CompactNestingWithCommas) {
  JsonWriter json;
  // 18446744073709551615 is the largest uint64_t value and must print in full.
  json.begin_object().key("a").unsigned_integer(18446744073709551615ULL).key("b").begin_array();
  json.null().boolean(true).floating(0.5).begin_object().end_object().begin_array().end_array().string("x");
  json.end_array().key("c").begin_object().key("d").null().end_object().end_object();
  // No whitespace anywhere; commas appear only between siblings, and empty containers print as {}
  // and [].
  EXPECT_EQ(json.take(), R"({"a":18446744073709551615,"b":[null,true,0.5,{},[],"x"],"c":{"d":null}})");
}

TEST(JsonWriter, MisuseIsAnInternalError) {
  {
    JsonWriter json;
    json.begin_object();
    // A value placed directly inside an object, with no key before it, throws.
    EXPECT_THROW(json.null(), InternalError);
  }
  {
    JsonWriter json;
    json.begin_array();
    // Inside an open array, a key, a closing brace and take() each throw.
    EXPECT_THROW(json.key("k"), InternalError);
    EXPECT_THROW(json.end_object(), InternalError);
    EXPECT_THROW(json.take(), InternalError);
  }
}

}  // namespace
}  // namespace kestrimund
