/*
 * Tests the four literal selection strategies and the ways of naming them. It covers a table of
 * clauses with the positions each selector picks, the selector names, the mappings from
 * configuration codes and from saturation numbers, the exact text parser, and the weights of
 * negative literals. Each case builds its clause in a fresh TermBank through the shared term
 * builder. make_literal_selector makes each selector anew before select is called.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <utility>

#include "selection/literal_selector.h"
#include "term_builder.h"

namespace kestrimund {
namespace {

using testing::clause;
using Positions = SelectedLiterals;

// Each row gives the expected positions for sel0 (All), sel20 (Maximal), sel21 (Unique) and sel22
// (NegMaxWeight). sel0 gives every position, and the empty clause gives an empty selection for all
// four.
TEST(LiteralSelection, Table) {
  struct Case {
    const char* clause;
    Positions sel0, sel20, sel21, sel22;
  };
  // In "~p(a) | ~q(b) | r(c)" both negative literals weigh 2, and sel22 takes position 0, the
  // first of the tie. In "~p(a) | ~q(f(a)) | r(b)" the heavier ~q(f(a)), weight 3, wins. In the
  // three-literal p clause, Maximal, Unique and NegMaxWeight select nothing.
  const Case cases[] = {
      {"", {}, {}, {}, {}},
      {"p(X)", {0}, {0}, {0}, {0}},
      {"~p(X)", {0}, {0}, {0}, {0}},
      {"p(a) | q(a)", {0, 1}, {1}, {1}, {1}},
      {"p(X) | q(Y)", {0, 1}, {0, 1}, {0, 1}, {0, 1}},
      {"p(f(X)) | q(X)", {0, 1}, {0}, {0}, {0}},
      {"p(X) | q(a,b)", {0, 1}, {0, 1}, {0, 1}, {0, 1}},
      {"p(a,X) | p(b,X)", {0, 1}, {1}, {1}, {1}},
      {"p(X,a) | p(X,b)", {0, 1}, {1}, {1}, {1}},
      {"~p(a) | ~q(f(a)) | r(b)", {0, 1, 2}, {1}, {1}, {1}},
      {"~p(a) | ~q(b) | r(c)", {0, 1, 2}, {2}, {2}, {0}},
      {"~p(a) | p(a)", {0, 1}, {0, 1}, {0}, {0}},
      {"p(X,Y,a,d) | p(Y,X,b,a) | p(a,X,Y,c)", {0, 1, 2}, {}, {}, {}},
      {"a = b | p(a)", {0, 1}, {0}, {0}, {0}},
      {"a = b | p(f(a))", {0, 1}, {1}, {1}, {1}},
  };
  // A fresh bank for each case, so every clause is built into an empty TermBank.
  for (const Case& c : cases) {
    TermBank bank;
    Clause cl = clause(bank, c.clause);
    EXPECT_EQ(make_literal_selector(LiteralSelection::All)->select(bank, cl), c.sel0) << c.clause;
    EXPECT_EQ(make_literal_selector(LiteralSelection::Maximal)->select(bank, cl), c.sel20) << c.clause;
    EXPECT_EQ(make_literal_selector(LiteralSelection::Unique)->select(bank, cl), c.sel21) << c.clause;
    EXPECT_EQ(make_literal_selector(LiteralSelection::NegMaxWeight)->select(bank, cl), c.sel22) << c.clause;
  }
}

TEST(LiteralSelection, SelectorNames) {
  const std::pair<LiteralSelection, std::string_view> cases[] = {{LiteralSelection::All, "sel0"},
                                                                 {LiteralSelection::Maximal, "sel20"},
                                                                 {LiteralSelection::Unique, "sel21"},
                                                                 {LiteralSelection::NegMaxWeight, "sel22"}};
  // Names are the numbered forms sel0 to sel22, not the enum names.
  for (const auto& [selection, name] : cases) EXPECT_EQ(make_literal_selector(selection)->name(), name);
}

// Configuration codes 0 to 3; every other code is sel0.
TEST(LiteralSelection, FromCode) {
  // Codes above 3, here 4, 9, 255 and 257, fall back to All instead of failing.
  const std::pair<std::uint64_t, LiteralSelection> cases[] = {
      {0, LiteralSelection::All},          {1, LiteralSelection::Maximal}, {2, LiteralSelection::Unique},
      {3, LiteralSelection::NegMaxWeight}, {4, LiteralSelection::All},     {9, LiteralSelection::All},
      {255, LiteralSelection::All},        {256 + 1, LiteralSelection::All}};
  for (const auto& [code, selection] : cases) EXPECT_EQ(literal_selection_from_code(code), selection) << code;
}

// run_saturation's numbers: 20, 21, 22; every other number is sel0.
TEST(LiteralSelection, FromNumber) {
  // Only 20, 21 and 22 map to a selective strategy. The codes 1 to 3 that
  // literal_selection_from_code accepts give All here.
  const std::pair<std::uint64_t, LiteralSelection> cases[] = {
      {0, LiteralSelection::All},     {1, LiteralSelection::All},      {2, LiteralSelection::All},
      {3, LiteralSelection::All},     {19, LiteralSelection::All},     {20, LiteralSelection::Maximal},
      {21, LiteralSelection::Unique}, {22, LiteralSelection::NegMaxWeight}, {23, LiteralSelection::All},
      {120, LiteralSelection::All},   {0xffffffffULL, LiteralSelection::All}};
  for (const auto& [number, selection] : cases) EXPECT_EQ(literal_selection_from_number(number), selection) << number;
}

// set_literal_selection's texts: the numbers as written and the names, exactly.
TEST(LiteralSelection, ParseText) {
  // Unlike both numeric mappings, the parser answers nullopt instead of falling back. Leading
  // zeros, signs, spaces, other letter case, the sel-prefixed names and a NUL byte inside the view
  // all fail.
  const std::pair<std::string_view, std::optional<LiteralSelection>> cases[] = {
      {"0", LiteralSelection::All},
      {"all", LiteralSelection::All},
      {"select_all", LiteralSelection::All},
      {"20", LiteralSelection::Maximal},
      {"maximal", LiteralSelection::Maximal},
      {"21", LiteralSelection::Unique},
      {"unique", LiteralSelection::Unique},
      {"22", LiteralSelection::NegMaxWeight},
      {"neg_max_weight", LiteralSelection::NegMaxWeight},
      {"", std::nullopt},
      {"1", std::nullopt},
      {"3", std::nullopt},
      {"23", std::nullopt},
      {"020", std::nullopt},
      {"+20", std::nullopt},
      {" 20", std::nullopt},
      {"20 ", std::nullopt},
      {"Maximal", std::nullopt},
      {"ALL", std::nullopt},
      {"sel20", std::nullopt},
      {"select_maximal", std::nullopt},
      {std::string_view("all\0", 4), std::nullopt},
  };
  for (const auto& [text, selection] : cases) EXPECT_EQ(parse_literal_selection(text), selection) << text;
}

TEST(LiteralSelection, NegativeWeights) {
  TermBank bank;
  Clause cl = clause(bank, "~p(a) | q | ~r(f(X),b)");
  // Weights come only for negative literals, as (position, weight) pairs, so the positive q at
  // position 1 is skipped. The weight counts symbol and variable occurrences: ~p(a) is p and a,
  // giving 2, and ~r(f(X),b) is r, f, X and b, giving 4.
  auto weights = negative_literal_weights(bank, cl.literals);
  ASSERT_EQ(weights.size(), 2u);
  EXPECT_EQ(weights[0], (std::pair<std::uint32_t, std::uint64_t>{0, 2}));
  EXPECT_EQ(weights[1], (std::pair<std::uint32_t, std::uint64_t>{2, 4}));
}

}  // namespace
}  // namespace kestrimund
