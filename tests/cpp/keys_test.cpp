/*
 * Checks the packed 64-bit symbol keys of fol/keys.h against the edge symbols below. Exact keys of
 * distinct symbols must differ, must never be zero and must decode back to their arity. The term,
 * signed predicate and argument keys of one symbol must never collide. A literal key must keep the
 * name in its high 32 bits and the polarity in its lowest bit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fol/keys.h"

namespace kestrimund {
namespace {

// One symbol as the key functions take it: whether it is a function rather than a predicate, its
// name number and its arity.
struct Symbol {
  bool is_function;
  std::uint64_t name;
  std::uint64_t arity;
};

// Extremes of the name and arity fields, where a packing could spill one
// field into the next.
const Symbol kSymbols[] = {
    {false, 0, 0},          {true, 0, 0},           {true, 0, 1},          {true, 1, 0},
    {true, 0xFFFFFFFEu, 0}, {false, 0xFFFFFFFEu, 0}, {true, 0, 0x7fffffffu}, {true, 0xFFFFFFFEu, 0x7fffffffu},
};

TEST(ExactSymbolKey, IsDistinctNeverZeroAndGivesBackItsArity) {
  std::vector<std::uint64_t> keys;
  for (const Symbol& s : kSymbols) {
    const std::uint64_t key = exact_symbol_key(s.is_function, s.name, s.arity);
    EXPECT_NE(key, 0u) << s.name << "/" << s.arity;  // 0 is the flattened term's wildcard
    EXPECT_EQ(exact_symbol_key_arity(key), s.arity) << s.name << "/" << s.arity;
    keys.push_back(key);
  }
  // Sorting puts equal keys side by side, so adjacent_find returning end means that all eight keys
  // differ.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
}

TEST(TaggedSymbolKey, TermsAndSignedPredicatesOfOneSymbolGetDistinctKeys) {
  for (const Symbol& s : kSymbols) {
    std::vector<std::uint64_t> keys = {
        tagged_term_symbol_key(false, s.name, s.arity), tagged_term_symbol_key(true, s.name, s.arity),
        tagged_predicate_key(true, s.name, s.arity), tagged_predicate_key(false, s.name, s.arity)};
    const std::uint64_t predicate = keys[2];
    // Argument keys for positions 0 and 1 under the positive predicate key, each wrapping the
    // function term key. They must differ from each other and from the four plain keys.
    keys.push_back(tagged_argument_key(predicate, 0, keys[1]));
    keys.push_back(tagged_argument_key(predicate, 1, keys[1]));
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end()) << s.name << "/" << s.arity;
  }
}

TEST(LiteralSymbolKey, NameAndPolarityStayApartFromTheArityAtAnySize) {
  // 0xffffffff goes past the largest arity in kSymbols, so a full 32-bit arity that spilled into
  // bit 0 or into the high half would fail one of the two checks.
  for (std::uint64_t arity : {std::uint64_t{0}, std::uint64_t{3}, std::uint64_t{0x7fffffffu}, std::uint64_t{0xffffffffu}}) {
    for (bool polarity : {false, true}) {
      const std::uint64_t key = literal_symbol_key(0xABCDu, arity, polarity);
      EXPECT_EQ(key >> 32, 0xABCDu) << arity;
      EXPECT_EQ((key & 1u) != 0, polarity) << arity;
    }
  }
}

}  // namespace
}  // namespace kestrimund
