/*
 * Tests that HashedText keys compare by their text rather than by buffer address or by hash alone.
 * It also tests that OwnedHashedText keys, which keep their own copy of the text, are found in
 * unordered containers by HashedText views through HashedTextHash and HashedTextEqual.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "saturation/hashed_text.h"

namespace kestrimund {
namespace {

TEST(HashedText, EqualTextsInDifferentBuffersAreEqualKeys) {
  const std::string a = "p(X0) | ~q(f(X0),a)";
  const std::string b = std::string("p(X0) | ") + "~q(f(X0),a)";
  // The two strings use distinct buffers, so the equality below cannot rest on pointer identity.
  ASSERT_NE(a.data(), b.data());
  EXPECT_EQ(HashedText(a), HashedText(b));
  EXPECT_EQ(HashedText(a).hash, HashedText(b).hash);
  EXPECT_FALSE(HashedText(a) == HashedText("p(X0) | ~q(f(X0),b)"));
  // A hash equal by accident does not make different texts equal.
  EXPECT_FALSE(HashedText("p(a)", 7) == HashedText("p(b)", 7));
  // Each listed text must hash to a nonzero value.
  for (const char* text : {"", "$false", "p(a)"}) EXPECT_NE(HashedText(text).hash, 0u) << text;
}

TEST(HashedText, KeptKeysAreFoundByViewsOfOtherBuffers) {
  std::unordered_map<OwnedHashedText, std::uint64_t, HashedTextHash, HashedTextEqual> ids;
  {
    std::string source = "r(X0,X1) | r(X1,X0)";
    ids.emplace(OwnedHashedText(HashedText(source)), 4);
    source.assign(source.size(), '?');  // the key keeps its own copy
  }
  ids.emplace(OwnedHashedText(HashedText("s(a)")), 5);
  const std::string query = "r(X0,X1) | r(X1,X0)";
  // The query views a fresh buffer, and it must still find the key copied from the source that was
  // overwritten.
  const auto found = ids.find(HashedText(query));
  ASSERT_NE(found, ids.end());
  EXPECT_EQ(found->second, 4u);
  // A prefix of a filed text is a different key.
  EXPECT_EQ(ids.find(HashedText("r(X0,X1)")), ids.end());

  std::unordered_set<HashedText, HashedTextHash, HashedTextEqual> seen;
  EXPECT_TRUE(seen.insert(HashedText(query)).second);
  // A copy of the same text in another buffer counts as a duplicate.
  EXPECT_FALSE(seen.insert(HashedText(std::string(query))).second);
}

}  // namespace
}  // namespace kestrimund
