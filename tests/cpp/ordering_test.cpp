/*
 * Checks the Knuth–Bendix ordering over tables of term pairs, its weight and precedence overrides,
 * and how equations in parsed clauses are oriented; every case uses a fresh TermBank.
 */
#include <gtest/gtest.h>

#include "fol/format.h"
#include "fol/ordering.h"
#include "parser/orient_equalities.h"
#include "term_builder.h"

namespace kestrimund {
namespace {

using testing::clause;
using testing::term;

// Verdicts compare as names so that a failing EXPECT_STREQ prints them readably.
const char* name(TermOrdering o) {
  switch (o) {
    case TermOrdering::Greater: return "Greater";
    case TermOrdering::Less: return "Less";
    case TermOrdering::Equal: return "Equal";
    case TermOrdering::Incomparable: return "Incomparable";
  }
  return "?";
}

TEST(KnuthBendix, CompareTable) {
  struct Case {
    const char* s;
    const char* t;
    TermOrdering expected;
  };
  using enum TermOrdering;
  // With default weights, equal-weight constants fall back to their names ("ab" below "b"). A side
  // wins only with at least as many of each variable, so f(X,X) beats g(X) while f(X) and g(Y)
  // stay incomparable.
  const Case cases[] = {
      {"f(X)", "X", Greater},
      {"X", "f(X)", Less},
      {"f(X)", "g(Y)", Incomparable},
      {"f(X)", "f(Y)", Incomparable},
      {"X", "Y", Incomparable},
      {"X", "X", Equal},
      {"X", "a", Incomparable},
      {"a", "X", Incomparable},
      {"a", "b", Less},
      {"b", "a", Greater},
      {"ab", "b", Less},
      {"a", "ab", Less},
      {"A_upper", "a", Incomparable},  // a variable, not a constant
      {"f(a)", "g(a)", Less},
      {"f(a)", "a", Greater},
      {"a", "a()", Less},
      {"f(X,a)", "f(X,b)", Less},
      {"f(X,Y)", "f(Y,X)", Incomparable},
      {"g(X,a)", "g(b,X)", Incomparable},
      {"f(a)", "f(a,b)", Less},
      {"f(g(X),Y)", "f(X,Y)", Greater},
      {"f(X,X)", "g(X)", Greater},
  };
  for (const Case& c : cases) {
    TermBank bank;
    KnuthBendixOrdering kbo;
    EXPECT_STREQ(name(kbo.compare(bank, term(bank, c.s), term(bank, c.t))), name(c.expected)) << c.s << " vs " << c.t;
  }
}

TEST(KnuthBendix, UpperCaseConstantNameIsSmaller) {
  TermBank bank;
  KnuthBendixOrdering kbo;
  EXPECT_EQ(kbo.compare(bank, bank.constant("B"), bank.constant("a")), TermOrdering::Less);
}

TEST(KnuthBendix, WeightsAndPrecedenceWhenFilled) {
  TermBank bank;
  KnuthBendixOrdering kbo;
  // Each symbol and variable weighs 1 by default, so f, X, g and a give 4; weighting g at 5 gives
  // 1+1+5+1 = 8.
  EXPECT_EQ(kbo.weight(bank, term(bank, "f(X,g(a))")), 4u);
  kbo.symbol_weights["g"] = 5;
  EXPECT_EQ(kbo.weight(bank, term(bank, "f(X,g(a))")), 8u);
  KnuthBendixOrdering ranked;
  // Ranking a at 2 reverses the Less the table expects for a against b.
  ranked.precedence["a"] = 2;
  EXPECT_EQ(ranked.compare(bank, term(bank, "a"), term(bank, "b")), TermOrdering::Greater);
}

TEST(OrientEqualities, Table) {
  struct Case {
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      {"a = f(b)", "f(b) = a"},
      {"~a = b", "~b = a"},
      {"b = a", "b = a"},
      {"X = a", "X = a"},
      {"X = Y", "X = Y"},
      {"f(X) = f(Y)", "f(X) = f(Y)"},
      {"p(a,b)", "p(a,b)"},
      {"q | a = g(b) | ~c = d", "q() ∨ g(b) = a ∨ ~d = c"},
  };
  // Larger sides move left, so ~a = b becomes ~b = a, while pairs the ordering cannot rank stay as
  // written.
  for (const Case& c : cases) {
    TermBank bank;
    Clause cl = clause(bank, c.before);
    orient_equalities(bank, cl);
    EXPECT_EQ(format_clause(bank, cl), c.after) << c.before;
  }
}

}  // namespace
}  // namespace kestrimund
