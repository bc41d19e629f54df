/*
 * Tests factoring: two literals of the same sign that unify collapse into one, and the unifier is
 * applied throughout. Each side of a unifiable pair yields its own conclusion, repeated literals
 * are removed, and tautologies are dropped. Scripted selections show that one selected literal is
 * enough, that no selection gives nothing, and that an out-of-range position throws.
 */
#include <gtest/gtest.h>

#include "fol/internal_error.h"
#include "inference/factoring.h"
#include "inference_test_support.h"

namespace kestrimund {
namespace {

using testing::clause;
using testing::conclusion_texts;
using testing::ScriptedSelector;
using Texts = std::vector<std::string>;

TEST(Factoring, Table) {
  struct Case {
    const char* clause;
    Texts expected;
  };
  // Example: in p(X) | p(a) | q(X), X := a, and removing either p literal gives p(a) ∨ q(a). That
  // makes two equal conclusions, one for each literal kept.
  const Case cases[] = {
      // Each side of a selected pair gives its own conclusion.
      {"p(X) | p(a) | q(X)", {"p(a) ∨ q(a)", "p(a) ∨ q(a)"}},
      {"~p(X) | ~p(a)", {"~p(a)", "~p(a)"}},
      {"p(X,a) | p(b,Y)", {"p(b,a)", "p(b,a)"}},
      // The kept literal stays in place; the partner goes.
      {"q(X) | p(X) | r | p(f(Y))", {"q(f(Y)) ∨ p(f(Y)) ∨ r()", "q(f(Y)) ∨ r() ∨ p(f(Y))"}},
      // Repeated literals removed.
      {"p(X) | p(a) | q(a) | q(X)", {"p(a) ∨ q(a)", "p(a) ∨ q(a)", "p(a) ∨ q(a)", "p(a) ∨ q(a)"}},
      // p(a) ∨ ~p(a) is a tautology and dropped.
      {"p(X) | p(a) | ~p(a)", {}},
      {"p(X)", {}},
      {"p(X) | ~p(a)", {}},
      {"p(X) | p(X,a)", {}},
      {"p(X) | p(f(X))", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    TermBank bank;
    // Parent 3 must appear as the derivation's first parent, with 0 as the second.
    auto result = factoring(bank, clause(bank, c.clause), 3, SelectAll());
    EXPECT_EQ(conclusion_texts(bank, result), c.expected) << c.clause;
    for (const Inference& inference : result) {
      EXPECT_EQ(inference.derivation, (Derivation{InferenceRule::Factoring, 3, 0}));
      EXPECT_EQ(inference.conclusion.age, 0u);
      EXPECT_EQ(inference.conclusion.role, ClauseRole::Axiom);
    }
  }
}

TEST(Factoring, UnselectedPartnerIsRemoved) {
  TermBank bank;
  // Only p(a) at position 1 is selected, yet a conclusion still results, with the unselected p(X)
  // removed as its partner.
  ScriptedSelector selector({{"p(X) ∨ p(a)", {1}}});
  auto result = factoring(bank, clause(bank, "p(X) | p(a)"), 0, selector);
  EXPECT_EQ(conclusion_texts(bank, result), (Texts{"p(a)"}));
}

TEST(Factoring, NoSelectionNoConclusion) {
  TermBank bank;
  ScriptedSelector selector({{"p(X) ∨ p(a)", {}}});
  EXPECT_TRUE(factoring(bank, clause(bank, "p(X) | p(a)"), 0, selector).empty());
}

TEST(Factoring, SelectedPositionOutsideTheClauseIsAnInternalError) {
  TermBank bank;
  // Position 2 is past the end of a two-literal clause.
  ScriptedSelector selector({{"p(X) ∨ p(a)", {0, 2}}});
  EXPECT_THROW(factoring(bank, clause(bank, "p(X) | p(a)"), 0, selector), InternalError);
}

}  // namespace
}  // namespace kestrimund
