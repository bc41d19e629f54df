// The shared random clause generator: a seed draws the same clauses on every
// platform (tests pin results over them), and the shape's options hold.
#include "random_clauses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fol/format.h"
#include "fol/term_queries.h"

namespace kestrimund {
namespace {

using testing::ClauseShape;
using testing::Odds;
using testing::RandomClauses;

ClauseShape small_shape() {
  return {
      .variables = {"X", "Y"},
      .constants = {"a", "b"},
      .functions = {{"f", 1}, {"g", 2}},
      .atoms = {{"p", {2}}, {"=", {1, 1}}},
      .negative = {1, 2},
      .lengths = {1, 2, 3},
  };
}

std::vector<std::string> texts(TermBank& bank, ClauseShape shape, std::uint64_t seed, std::size_t count) {
  std::vector<std::string> out;
  for (const Clause& c : RandomClauses(bank, std::move(shape), seed).clauses(count)) {
    out.push_back(format_clause(bank, c));
  }
  return out;
}

TEST(RandomClauses, SeedDecidesTheClauses) {
  TermBank bank;
  const std::vector<std::string> first = texts(bank, small_shape(), 5, 4);
  EXPECT_EQ(first, texts(bank, small_shape(), 5, 4));
  EXPECT_NE(first, texts(bank, small_shape(), 6, 4));
  // Pinned: the generator is our own, so no standard library changes them.
  EXPECT_EQ(first, (std::vector<std::string>{"p(Y) ∨ X = g(a,Y)", "~p(g(g(b,X),b))", "~p(f(X)) ∨ ~Y = a", "Y = a"}));
}

TEST(RandomClauses, GroundUnitsHaveNoVariables) {
  TermBank bank;
  ClauseShape shape = small_shape();
  shape.lengths = {1};
  shape.ground_unit = Odds{1, 1};
  RandomClauses random(bank, shape, 11);
  for (int i = 0; i < 200; ++i) {
    const Clause c = random.clause();
    ASSERT_EQ(c.literals.size(), 1u);
    for (TermId arg : bank.args(c.literals[0].atom)) EXPECT_TRUE(term_variables(bank, arg).empty());
  }
}

// A variant renames, instantiates, reorders or extends: every literal of the
// base keeps its predicate and sign.
TEST(RandomClauses, VariantsKeepEveryLiteralOfTheBase) {
  TermBank bank;
  RandomClauses random(bank, small_shape(), 3);
  const auto signs = [&](const Clause& c) {
    std::multiset<std::pair<NameId, bool>> out;
    for (const Literal& l : c.literals) out.emplace(bank.name(l.atom), l.polarity);
    return out;
  };
  for (int i = 0; i < 200; ++i) {
    const Clause base = random.clause();
    const auto base_signs = signs(base), variant_signs = signs(random.variant_of(base));
    EXPECT_TRUE(std::includes(variant_signs.begin(), variant_signs.end(), base_signs.begin(), base_signs.end()))
        << format_clause(bank, base);
  }
}

}  // namespace
}  // namespace kestrimund
