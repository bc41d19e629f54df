#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "fol/format.h"
#include "fol/substitution.h"
#include "term_builder.h"

namespace kestrimund {
namespace {

using testing::literal;
using testing::term;

// A substitution as sorted "X->t" texts, independent of binding order.
std::map<std::string, std::string> texts(const TermBank& bank, const Substitution& sigma) {
  std::map<std::string, std::string> out;
  for (const auto& [variable, value] : sigma) out[std::string(bank.name_text(variable))] = format_term(bank, value);
  return out;
}

using Bindings = std::map<std::string, std::string>;

TEST(Unify, Table) {
  struct Case {
    const char* s;
    const char* t;
    bool unifies;
    Bindings expected;
  };
  const Case cases[] = {
      {"X", "X", true, {}},
      {"X", "Y", true, {{"X", "Y"}}},
      {"a", "X", true, {{"X", "a"}}},
      {"X", "f(X)", false, {}},
      {"f(X)", "X", false, {}},
      {"X", "f(Y)", true, {{"X", "f(Y)"}}},
      {"f(X,Y)", "f(Y,a)", true, {{"X", "a"}, {"Y", "a"}}},
      {"f(X,g(Y))", "f(g(Z),X)", true, {{"X", "g(Z)"}, {"Y", "Z"}}},
      {"a", "b", false, {}},
      {"f(a)", "g(a)", false, {}},
      {"f(a)", "f(a,b)", false, {}},
      {"a", "f(a)", false, {}},
      {"a", "a()", false, {}},
      {"f(X,X)", "f(Y,g(Y))", false, {}},
      {"f(X,Y,Z)", "f(Y,Z,a)", true, {{"X", "a"}, {"Y", "a"}, {"Z", "a"}}},
      {"h(X,f(X))", "h(g(Y),Z)", true, {{"X", "g(Y)"}, {"Z", "f(g(Y))"}}},
  };
  for (const Case& c : cases) {
    TermBank bank;
    Substitution sigma;
    TermId s = term(bank, c.s), t = term(bank, c.t);
    bool ok = unify(bank, s, t, sigma);
    EXPECT_EQ(ok, c.unifies) << c.s << " vs " << c.t;
    if (ok) {
      EXPECT_EQ(texts(bank, sigma), c.expected) << c.s << " vs " << c.t;
      EXPECT_EQ(apply_substitution(bank, s, sigma), apply_substitution(bank, t, sigma)) << c.s << " vs " << c.t;
    }
  }
}

TEST(Unify, AtomsCheckPredicateAndArity) {
  TermBank bank;
  auto sigma = unify_atoms(bank, literal(bank, "p(X,a)").atom, literal(bank, "p(b,Y)").atom);
  ASSERT_TRUE(sigma);
  EXPECT_EQ(texts(bank, *sigma), (Bindings{{"X", "b"}, {"Y", "a"}}));
  EXPECT_FALSE(unify_atoms(bank, literal(bank, "p(X)").atom, literal(bank, "q(X)").atom));
  EXPECT_FALSE(unify_atoms(bank, literal(bank, "p(X)").atom, literal(bank, "p(X,Y)").atom));
  auto same = unify_atoms(bank, literal(bank, "p(X)").atom, literal(bank, "p(X)").atom);
  ASSERT_TRUE(same);
  EXPECT_TRUE(same->empty());
  auto chained = unify_atoms(bank, literal(bank, "p(X,Y,Y)").atom, literal(bank, "p(Y,Z,f(a))").atom);
  ASSERT_TRUE(chained);
  EXPECT_EQ(texts(bank, *chained), (Bindings{{"X", "f(a)"}, {"Y", "f(a)"}, {"Z", "f(a)"}}));
}

TEST(Substitution, ApplyIsOnePass) {
  TermBank bank;
  Substitution sigma;
  sigma.bind(term(bank, "X"), term(bank, "Y"));
  sigma.bind(term(bank, "Y"), term(bank, "a"));
  EXPECT_EQ(format_term(bank, apply_substitution(bank, term(bank, "X"), sigma)), "Y");
  EXPECT_EQ(format_term(bank, apply_substitution(bank, term(bank, "f(X,Y,Z)"), sigma)), "f(Y,a,Z)");
}

TEST(Substitution, Compose) {
  TermBank bank;
  Substitution first, second;
  first.bind(term(bank, "X"), term(bank, "Y"));
  second.bind(term(bank, "Y"), term(bank, "a"));
  EXPECT_EQ(texts(bank, compose_substitution(bank, first, second)), (Bindings{{"X", "a"}, {"Y", "a"}}));

  Substitution xa, xb;
  xa.bind(term(bank, "X"), term(bank, "a"));
  xb.bind(term(bank, "X"), term(bank, "b"));
  EXPECT_EQ(texts(bank, compose_substitution(bank, xa, xb)), (Bindings{{"X", "a"}}));
}

TEST(Match, Table) {
  struct Case {
    const char* pattern;
    const char* t;
    bool matches;
    Bindings expected;
  };
  const Case cases[] = {
      {"f(X,X)", "f(a,a)", true, {{"X", "a"}}},
      {"f(X,X)", "f(a,b)", false, {}},
      {"X", "Y", true, {{"X", "Y"}}},
      {"a", "X", false, {}},
      {"f(X)", "X", false, {}},
      {"f(X)", "f(X)", true, {{"X", "X"}}},
      {"f(X,Y)", "f(Y,X)", true, {{"X", "Y"}, {"Y", "X"}}},
      {"f(a,X)", "f(a,g(b))", true, {{"X", "g(b)"}}},
      {"f(a)", "f(b)", false, {}},
      {"g(X)", "f(a)", false, {}},
      {"f(X)", "f(a,b)", false, {}},
  };
  for (const Case& c : cases) {
    TermBank bank;
    Substitution sigma;
    TermId p = term(bank, c.pattern), t = term(bank, c.t);
    bool ok = match_term(bank, p, t, sigma);
    EXPECT_EQ(ok, c.matches) << c.pattern << " onto " << c.t;
    if (ok) {
      EXPECT_EQ(texts(bank, sigma), c.expected) << c.pattern << " onto " << c.t;
      EXPECT_EQ(apply_substitution(bank, p, sigma), t);
    }
  }
}

TEST(Rename, SuffixesAccumulate) {
  TermBank bank;
  TermId t = term(bank, "f(X,a,g(Y))");
  EXPECT_EQ(format_term(bank, rename_variables(bank, t, bank.intern("c4"))), "f(X_c4,a,g(Y_c4))");
  TermId once = rename_variables(bank, term(bank, "X"), bank.intern("1"));
  EXPECT_EQ(format_term(bank, rename_variables(bank, once, bank.intern("2"))), "X_1_2");
  EXPECT_EQ(rename_variables(bank, term(bank, "f(a)"), bank.intern("1")), term(bank, "f(a)"));
  auto lits = rename_literals(bank, std::vector<Literal>{literal(bank, "~p(X)"), literal(bank, "X = Y")},
                              bank.intern("c9"));
  EXPECT_EQ(format_literals(bank, lits), "~p(X_c9) ∨ X_c9 = Y_c9");
}

TEST(Occurs, Check) {
  TermBank bank;
  EXPECT_TRUE(occurs_check(bank, term(bank, "X"), term(bank, "f(a,g(X))")));
  EXPECT_TRUE(occurs_check(bank, term(bank, "X"), term(bank, "X")));
  EXPECT_FALSE(occurs_check(bank, term(bank, "X"), term(bank, "f(Y,a)")));
}

}  // namespace
}  // namespace kestrimund
