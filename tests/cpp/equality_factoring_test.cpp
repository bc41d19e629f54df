/*
 * Tests equality factoring through a table of clauses with their expected conclusions under
 * `SelectAll`, then through scripted selections. Each conclusion is checked for its derivation
 * (rule, parent 5 and second parent 0), its age and its role. Further tests cover which equation
 * must be selected, the order of the pairs, the helper that finds positive equations, and a
 * selected position beyond the clause.
 */
#include <gtest/gtest.h>

#include "fol/internal_error.h"
#include "inference/equality_factoring.h"
#include "inference_test_support.h"

namespace kestrimund {
namespace {

using testing::clause;
using testing::conclusion_texts;
using testing::ScriptedSelector;
using Texts = std::vector<std::string>;

TEST(EqualityFactoring, Table) {
  struct Case {
    const char* clause;
    Texts expected;
  };
  // Example from the first case: f(X,X) unifies with f(b,b) by X := b, so g(a) = c turns into the
  // inequation ~g(a) = c. The later equation then takes the earlier right side, giving f(b,b) =
  // g(a).
  const Case cases[] = {
      {"f(X,X) = g(a) | f(b,b) = c", {"~g(a) = c ∨ f(b,b) = g(a)"}},
      // c is smaller than g(a).
      {"f(X,X) = c | f(b,b) = g(a)", {}},
      {"f(X) = a | f(b) = c", {}},
      {"f(X) = c | f(b) = a", {"~c = a ∨ f(b) = c"}},
      // Incomparable instances pass; the other literals follow, instantiated.
      {"f(X) = Y | p(X) | f(a) = b", {"~Y = b ∨ f(a) = Y ∨ p(a)"}},
      // Only the left sides are unified, though the right sides would unify.
      {"f(X) = g(b) | h(a) = g(X)", {}},
      {"f(X) = a | g(X) = a", {}},
      // s must be greater than both right sides.
      {"f(X) = g(X,X) | f(a) = b", {}},
      // The conclusion is not checked for tautologies.
      {"f(X) = c | f(b) = a | c = a", {"~c = a ∨ f(b) = c ∨ c = a"}},
      // Fewer than two positive equations.
      {"f(X) = a", {}},
      {"~f(X) = a | ~f(b) = c", {}},
      {"f(X) = c | ~f(b) = a", {}},
      {"p(X) | p(a)", {}},
  };
  for (const Case& c : cases) {
    TermBank bank;
    // The parent id 5 must reappear as the derivation's first parent, with 0 as the second parent
    // of this one-clause rule.
    auto result = equality_factoring(bank, clause(bank, c.clause), 5, SelectAll());
    EXPECT_EQ(conclusion_texts(bank, result), c.expected) << c.clause;
    for (const Inference& inference : result) {
      EXPECT_EQ(inference.derivation, (Derivation{InferenceRule::EqualityFactoring, 5, 0}));
      EXPECT_EQ(inference.conclusion.age, 0u);
      EXPECT_EQ(inference.conclusion.role, ClauseRole::Axiom);
    }
  }
}

TEST(EqualityFactoring, OnlyTheEarlierEquationMustBeSelected) {
  TermBank bank;
  Clause c = clause(bank, "f(X,X) = g(a) | f(b,b) = c");
  // A `ScriptedSelector` maps a clause's printed text to the positions it selects. Here only the
  // later equation is selected, and that alone gives no conclusion.
  ScriptedSelector second_only({{"f(X,X) = g(a) ∨ f(b,b) = c", {1}}});
  EXPECT_TRUE(equality_factoring(bank, c, 5, second_only).empty());
  ScriptedSelector first_only({{"f(X,X) = g(a) ∨ f(b,b) = c", {0}}});
  EXPECT_EQ(conclusion_texts(bank, equality_factoring(bank, c, 5, first_only)),
            (Texts{"~g(a) = c ∨ f(b,b) = g(a)"}));
}

// Three positive equations give the pairs (0,1), (0,2) and (1,2) in that order. For example, pair
// (0,2) binds X := a and yields ~c = a ∨ f(a) = c ∨ f(Y) = b, with the unpaired literal placed
// last.
TEST(EqualityFactoring, PairsInOrderOfTheEarlierThenTheLaterEquation) {
  TermBank bank;
  Clause c = clause(bank, "f(X) = c | f(Y) = b | f(a) = a");
  EXPECT_EQ(conclusion_texts(bank, equality_factoring(bank, c, 1, SelectAll())),
            (Texts{"~c = b ∨ f(Y) = c ∨ f(a) = a", "~c = a ∨ f(a) = c ∨ f(Y) = b", "~b = a ∨ f(a) = b ∨ f(X) = c"}));
}

// Each result pairs a literal's index with the literal itself. The negative ~c = d at index 2 and
// the non-equational atoms are skipped.
TEST(EqualityLiteralPositions, PositiveEquationsInClauseOrder) {
  TermBank bank;
  Clause c = clause(bank, "p(a) | a = b | ~c = d | f(X) = X | q");
  auto positions = equality_literal_positions(bank, c.literals);
  ASSERT_EQ(positions.size(), 2u);
  EXPECT_EQ(positions[0].first, 1u);
  EXPECT_EQ(positions[0].second, c.literals[1]);
  EXPECT_EQ(positions[1].first, 3u);
  EXPECT_EQ(positions[1].second, c.literals[3]);
}

// Position 0 is valid, but position 5 lies past the two literals, so the call throws.
TEST(EqualityFactoring, SelectedPositionOutsideTheClauseIsAnInternalError) {
  TermBank bank;
  ScriptedSelector selector({{"f(X) = c ∨ f(b) = a", {0, 5}}});
  EXPECT_THROW(equality_factoring(bank, clause(bank, "f(X) = c | f(b) = a"), 0, selector), InternalError);
}

}  // namespace
}  // namespace kestrimund
