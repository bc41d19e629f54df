#include <gtest/gtest.h>

#include "selection/literal_selector.h"
#include "term_builder.h"

namespace kestrimund {
namespace {

using testing::clause;
using Positions = SelectedLiterals;

TEST(LiteralSelection, Table) {
  struct Case {
    const char* clause;
    Positions sel0, sel20, sel21, sel22;
  };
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
  for (const Case& c : cases) {
    TermBank bank;
    Clause cl = clause(bank, c.clause);
    EXPECT_EQ(make_literal_selector(0)->select(bank, cl), c.sel0) << c.clause;
    EXPECT_EQ(make_literal_selector(1)->select(bank, cl), c.sel20) << c.clause;
    EXPECT_EQ(make_literal_selector(2)->select(bank, cl), c.sel21) << c.clause;
    EXPECT_EQ(make_literal_selector(3)->select(bank, cl), c.sel22) << c.clause;
  }
}

TEST(LiteralSelection, NamesAndCodes) {
  EXPECT_EQ(make_literal_selector(0)->name(), "sel0");
  EXPECT_EQ(make_literal_selector(1)->name(), "sel20");
  EXPECT_EQ(make_literal_selector(2)->name(), "sel21");
  EXPECT_EQ(make_literal_selector(3)->name(), "sel22");
  EXPECT_EQ(make_literal_selector(9)->name(), "sel0");
  EXPECT_EQ(literal_selector_for_number(20)->name(), "sel20");
  EXPECT_EQ(literal_selector_for_number(21)->name(), "sel21");
  EXPECT_EQ(literal_selector_for_number(22)->name(), "sel22");
  EXPECT_EQ(literal_selector_for_number(1)->name(), "sel0");
}

TEST(LiteralSelection, NegativeWeights) {
  TermBank bank;
  Clause cl = clause(bank, "~p(a) | q | ~r(f(X),b)");
  auto weights = negative_literal_weights(bank, cl.literals);
  ASSERT_EQ(weights.size(), 2u);
  EXPECT_EQ(weights[0], (std::pair<std::uint32_t, std::uint64_t>{0, 2}));
  EXPECT_EQ(weights[1], (std::pair<std::uint32_t, std::uint64_t>{2, 4}));
}

}  // namespace
}  // namespace kestrimund
