#include <gtest/gtest.h>

#include "fol/internal_error.h"
#include "inference/superposition.h"
#include "inference_test_support.h"

namespace kestrimund {
namespace {

using testing::clause;
using testing::conclusion_texts;
using testing::ScriptedSelector;
using testing::term;
using Texts = std::vector<std::string>;

TEST(Superposition, Table) {
  struct Case {
    const char* from;
    const char* into;
    Texts expected;
  };
  const Case cases[] = {
      {"f(X) = a", "p(f(b))", {"p(a)"}},
      // A variable side is tried at every non-variable position.
      {"X = a", "p(f(b))", {"p(a)", "p(f(a))"}},
      // Into equations of either polarity; the rewritten side must not be
      // smaller than the other side.
      {"f(X) = a", "f(b) = c", {"a = c"}},
      {"f(X) = a", "c = f(b)", {"c = a"}},
      {"f(X) = a", "~f(b) = c", {"~a = c"}},
      {"f(X) = a", "~c = f(b)", {"~c = a"}},
      {"f(X) = a", "f(b) = h(b,b)", {}},
      {"f(X) = a", "~f(b) = h(b,b)", {}},
      {"f(X) = a", "g(f(b)) = c", {"g(a) = c"}},
      {"f(X) = a", "c = g(f(b))", {"c = g(a)"}},
      {"f(X) = a", "h(f(b),b) = g(b,b,b,b)", {}},
      // The right-to-left orientation: the instance of the right side must not
      // be smaller than the instance of the left side.
      {"a = f(X)", "p(f(b))", {"p(a)"}},
      {"X = a", "p(Y)", {}},
      // The variable of the rewriting side is bound to the into-literal's.
      {"f(X) = X", "p(f(Y))", {"p(Y_2)"}},
      // Incomparable sides rewrite in both directions.
      {"f(X) = g(Y)", "p(f(Z)) | q(g(W))", {"p(g(Y_1)) ∨ q(g(W_2))", "p(f(Z_2)) ∨ q(f(X_1))"}},
      // The from-clause's other literals come first, instantiated.
      {"f(X) = a | r(X)", "p(f(b)) | s(Y)", {"r(b) ∨ p(a) ∨ s(Y_2)"}},
      // Suffixes accumulate.
      {"g(X) = f(X)", "p(g(Y_1))", {"p(f(Y_1_2))"}},
      // Repeated literals removed, tautologies dropped.
      {"f(X) = a", "p(f(b)) | p(a)", {"p(a)"}},
      {"f(X) = a", "p(f(b)) | ~p(a)", {}},
      // Only positive equations rewrite.
      {"~f(X) = a", "p(f(b))", {}},
      {"q(f(X), a)", "p(f(b))", {}},
      // Several positions of one literal, in pre-order.
      {"f(X) = a", "p(f(f(b)))", {"p(a)", "p(f(a))"}},
      {"f(X) = a", "p(X) | q(Y)", {}},
  };
  SelectAll select_all;
  for (const Case& c : cases) {
    TermBank bank;
    auto result = superposition(bank, clause(bank, c.from), clause(bank, c.into), 0, 1, select_all);
    EXPECT_EQ(conclusion_texts(bank, result), c.expected) << c.from << " into " << c.into;
    for (const Inference& inference : result) {
      EXPECT_EQ(inference.derivation, (Derivation{InferenceRule::Superposition, 0, 1}));
      EXPECT_EQ(inference.conclusion.age, 0u);
      EXPECT_EQ(inference.conclusion.role, ClauseRole::Axiom);
      EXPECT_FALSE(inference.conclusion.id.has_value());
    }
  }
}

TEST(Superposition, DerivationNamesTheFromClauseFirst) {
  TermBank bank;
  auto result = superposition(bank, clause(bank, "f(X) = a"), clause(bank, "p(f(b))"), 7, 3, SelectAll());
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result[0].derivation, (Derivation{InferenceRule::Superposition, 7, 3}));
}

TEST(Superposition, SelfSuperpositionUsesTwoCopies) {
  TermBank bank;
  Clause c = clause(bank, "f(X) = a");
  EXPECT_TRUE(superposition(bank, c, c, 4, 4, SelectAll()).empty());  // a = a is dropped

  // Rewriting the copy's own equation gives a = a (dropped); rewriting the
  // copy's p literal keeps both copies' variables apart.
  Clause d = clause(bank, "f(X) = a | p(f(Y))");
  auto result = superposition(bank, d, d, 4, 4, SelectAll());
  EXPECT_EQ(conclusion_texts(bank, result), (Texts{"p(f(Y_1)) ∨ f(X_2) = a ∨ p(a)"}));
}

TEST(Superposition, SelectionRestrictsBothPremises) {
  TermBank bank;
  Clause from = clause(bank, "f(X) = a | g(Y) = b");
  Clause into = clause(bank, "p(f(c)) | q(g(c))");
  ScriptedSelector only_second_equation({{"f(X) = a ∨ g(Y) = b", {1}}});
  EXPECT_EQ(conclusion_texts(bank, superposition(bank, from, into, 0, 1, only_second_equation)),
            (Texts{"f(X_1) = a ∨ p(f(c)) ∨ q(b)"}));
  ScriptedSelector only_first_into_literal({{"p(f(c)) ∨ q(g(c))", {0}}});
  EXPECT_EQ(conclusion_texts(bank, superposition(bank, from, into, 0, 1, only_first_into_literal)),
            (Texts{"g(Y_1) = b ∨ p(a) ∨ q(g(c))"}));
  ScriptedSelector nothing_into({{"p(f(c)) ∨ q(g(c))", {}}});
  EXPECT_TRUE(superposition(bank, from, into, 0, 1, nothing_into).empty());
  ScriptedSelector nothing_from({{"f(X) = a ∨ g(Y) = b", {}}});
  EXPECT_TRUE(superposition(bank, from, into, 0, 1, nothing_from).empty());
}

TEST(Superposition, SelectedPositionOutsideTheClauseIsAnInternalError) {
  TermBank bank;
  ScriptedSelector selector({{"p(f(b))", {1}}});
  EXPECT_THROW(superposition(bank, clause(bank, "f(X) = a"), clause(bank, "p(f(b))"), 0, 1, selector),
               InternalError);
}

std::vector<std::string> position_texts(const TermBank& bank, const std::vector<SubtermPosition>& positions) {
  std::vector<std::string> out;
  for (const SubtermPosition& p : positions) {
    std::string text;
    for (std::uint32_t k : p.path) text += std::to_string(k) + ".";
    out.push_back(text + format_term(bank, p.term));
  }
  return out;
}

TEST(SubtermPositions, FiltersByTheTopSymbolOfTheRewritingSide) {
  struct Case {
    const char* side;
    Texts expected;
  };
  const Case cases[] = {
      {"f(Y,Z)", {"0.0.X", "2.f(b,c)"}},
      {"a", {"0.0.X", "1.a"}},
      {"g(Y)", {"0.g(X)", "0.0.X"}},
      {"f(Y)", {"0.0.X"}},
      {"f()", {"0.0.X"}},
      {"W", {"f(g(X),a,f(b,c))", "0.g(X)", "0.0.X", "1.a", "2.f(b,c)", "2.0.b", "2.1.c"}},
  };
  for (const Case& c : cases) {
    TermBank bank;
    TermId t = term(bank, "f(g(X),a,f(b,c))");
    // Positions of the top-level term count from an empty path here.
    std::vector<SubtermPosition> positions;
    subterm_positions(bank, t, term(bank, c.side), {}, positions);
    EXPECT_EQ(position_texts(bank, positions), c.expected) << c.side;
  }
}

TEST(SubtermPositions, ExtendsTheGivenPath) {
  TermBank bank;
  std::vector<SubtermPosition> positions;
  subterm_positions(bank, term(bank, "g(a)"), term(bank, "a"), {1}, positions);
  EXPECT_EQ(position_texts(bank, positions), (Texts{"1.0.a"}));
}

TEST(ReplaceAtPosition, Table) {
  struct Case {
    const char* t;
    std::vector<std::uint32_t> path;
    const char* expected;
  };
  const Case cases[] = {
      {"f(g(X),a)", {}, "b"},
      {"f(g(X),a)", {0}, "f(b,a)"},
      {"f(g(X),a)", {0, 0}, "f(g(b),a)"},
      {"f(g(X),a)", {1}, "f(g(X),b)"},
      // A path running into a leaf leaves the term as it is.
      {"f(g(X),a)", {1, 0}, "f(g(X),a)"},
      {"f(g(X),a)", {0, 0, 3}, "f(g(X),a)"},
  };
  for (const Case& c : cases) {
    TermBank bank;
    TermId result = replace_at_position(bank, term(bank, c.t), c.path, term(bank, "b"));
    EXPECT_EQ(format_term(bank, result), c.expected) << c.t;
  }
}

TEST(ReplaceAtPosition, IndexBeyondTheArgumentsIsAnInternalError) {
  TermBank bank;
  std::vector<std::uint32_t> path{0, 1};
  EXPECT_THROW(replace_at_position(bank, term(bank, "f(g(X),a)"), path, term(bank, "b")), InternalError);
}

}  // namespace
}  // namespace kestrimund
