#include <gtest/gtest.h>

#include "inference/demodulation.h"
#include "inference_test_support.h"

namespace kestrimund {
namespace {

using testing::clause;
using testing::conclusion_texts;
using testing::literal;
using testing::term;
using Texts = std::vector<std::string>;

TEST(Demodulation, Table) {
  struct Case {
    const char* unit;
    const char* target;
    const char* expected;  // nullptr: no rewrite
  };
  const Case cases[] = {
      {"f(X) = a", "p(f(b)) | q(c)", "p(a) ∨ q(c)"},
      // Oriented by the ordering, whichever side is written first.
      {"a = f(X)", "p(f(b))", "p(a)"},
      // Unorientable, negative and non-unit equations rewrite nothing.
      {"f(X) = g(Y)", "p(f(b), g(c))", nullptr},
      {"f(X) = f(X)", "p(f(b))", nullptr},
      {"~f(X) = a", "p(f(b))", nullptr},
      {"f(X) = a | p", "p(f(b))", nullptr},
      {"p(f(X))", "p(f(b))", nullptr},
      // One outermost pass: neither the replacement nor the inside of a
      // replaced subterm is visited.
      {"f(X) = X", "p(f(f(b)))", "p(f(b))"},
      {"g(X) = a", "p(g(g(b)))", "p(a)"},
      {"g(X) = a", "p(g(b), g(c))", "p(a,a)"},
      {"g(X) = a", "p(h(g(b), c), g(X)) | ~q(g(Y))", "p(h(a,c),a) ∨ ~q(a)"},
      // Only instances of the greater side; target variables are not bound.
      {"f(a) = b", "p(f(X))", nullptr},
      {"f(X, X) = a", "p(f(b, c))", nullptr},
      {"f(X, X) = a", "p(f(Y, Y))", "p(a)"},
      {"g(X) = X", "p(g(f(Y)), Z)", "p(f(Y),Z)"},
      {"f(X) = a", "q(c)", nullptr},
      // Equations are rewritten in whatever orientation results.
      {"f(X) = a", "c = f(b)", "c = a"},
      // No merging of literals, no tautology test.
      {"f(X) = b", "p(f(a)) | p(b)", "p(b) ∨ p(b)"},
      {"f(X) = b", "f(a) = b", "b = b"},
      {"f(X) = b", "p(f(a)) | ~p(b)", "p(b) ∨ ~p(b)"},
      // Unit and target share variable names without renaming.
      {"f(X) = X", "p(f(X), X)", "p(X,X)"},
  };
  for (const Case& c : cases) {
    TermBank bank;
    Clause target = clause(bank, c.target);
    target.age = 3;
    target.role = ClauseRole::NegatedConjecture;
    auto result = demodulate(bank, clause(bank, c.unit), target, 2, 7);
    if (c.expected == nullptr) {
      EXPECT_TRUE(result.empty()) << c.unit << " on " << c.target << ": " << format_clause(bank, result[0].conclusion);
      continue;
    }
    ASSERT_EQ(result.size(), 1u) << c.unit << " on " << c.target;
    EXPECT_EQ(format_clause(bank, result[0].conclusion), c.expected) << c.unit << " on " << c.target;
    EXPECT_EQ(result[0].conclusion.age, 3u);
    EXPECT_EQ(result[0].conclusion.role, ClauseRole::NegatedConjecture);
    EXPECT_FALSE(result[0].conclusion.id.has_value());
    EXPECT_EQ(result[0].derivation, (Derivation{InferenceRule::Demodulation, 2, 7}));
  }
}

TEST(RewriteTerm, RewritesOutermostInstancesOnly) {
  TermBank bank;
  KnuthBendixOrdering ordering;
  TermId l = term(bank, "f(X)");
  TermId r = term(bank, "X");
  EXPECT_EQ(format_term(bank, rewrite_term(bank, term(bank, "g(f(f(a)), f(b))"), l, r, ordering)), "g(f(a),b)");
  TermId untouched = term(bank, "g(a, Y)");
  EXPECT_EQ(rewrite_term(bank, untouched, l, r, ordering), untouched);
}

TEST(RewriteTerm, SkipsInstancesThatAreNotGreater) {
  TermBank bank;
  KnuthBendixOrdering ordering;
  // Used against its orientation: the instance f(a) is smaller than g(a).
  TermId l = term(bank, "f(X)");
  TermId r = term(bank, "g(X)");
  TermId t = term(bank, "h(f(a))");
  EXPECT_EQ(rewrite_term(bank, t, l, r, ordering), t);
}

TEST(RewriteLiteral, SetsTheFlagOnlyOnChange) {
  TermBank bank;
  KnuthBendixOrdering ordering;
  TermId l = term(bank, "f(X)");
  TermId r = term(bank, "a");
  bool changed = false;
  Literal unchanged = literal(bank, "~p(b, g(c))");
  EXPECT_EQ(rewrite_literal(bank, unchanged, l, r, ordering, changed), unchanged);
  EXPECT_FALSE(changed);
  Literal rewritten = rewrite_literal(bank, literal(bank, "~p(b, g(f(c)))"), l, r, ordering, changed);
  EXPECT_EQ(format_literal(bank, rewritten), "~p(b,g(a))");
  EXPECT_TRUE(changed);
  // A set flag stays set.
  rewrite_literal(bank, unchanged, l, r, ordering, changed);
  EXPECT_TRUE(changed);
}

}  // namespace
}  // namespace kestrimund
