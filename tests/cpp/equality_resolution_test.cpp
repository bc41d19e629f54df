/*
 * Tests equality resolution: a selected negative equation whose sides unify is dropped, and the
 * unifier is applied to the remaining literals. The table shows that a clash or a failed occurs
 * check gives nothing and that ~a = a leaves the empty clause ⊥. It also shows that duplicates and
 * tautologies survive and that variable suffixes are left unrenamed. Scripted selections restrict
 * which literals are resolved, and a selected position beyond the clause throws `InternalError`.
 */
#include <gtest/gtest.h>

#include "fol/internal_error.h"
#include "inference/equality_resolution.h"
#include "inference_test_support.h"

namespace kestrimund {
namespace {

using testing::clause;
using testing::conclusion_texts;
using testing::ScriptedSelector;
using Texts = std::vector<std::string>;

TEST(EqualityResolution, Table) {
  struct Case {
    const char* clause;
    Texts expected;
  };
  // In the last case each negative equation gives its own conclusion, in literal order, with the
  // other one kept unresolved.
  const Case cases[] = {
      {"~X = a | p(X)", {"p(a)"}},
      {"~a = a", {"⊥"}},
      {"~f(X,b) = f(a,Y) | q(X,Y)", {"q(a,b)"}},
      // Positive equations and other negative literals are not resolved.
      {"a = a | p(X)", {}},
      {"~p(X,X)", {}},
      // Clash and occurs check.
      {"~f(X) = g(Y)", {}},
      {"~X = f(X)", {}},
      // Repeated literals are kept, tautologies too.
      {"~X = a | p(X) | p(a)", {"p(a) ∨ p(a)"}},
      {"~X = a | p(X) | ~p(a)", {"p(a) ∨ ~p(a)"}},
      // No renaming: suffixes from earlier inferences stay as they are.
      {"~X_c4 = a | p(X_c4,Y_1)", {"p(a,Y_1)"}},
      {"~X = a | ~Y = b | p(X,Y)", {"~Y = b ∨ p(a,Y)", "~X = a ∨ p(X,b)"}},
  };
  for (const Case& c : cases) {
    TermBank bank;
    // Parent 3 must come back as the derivation's first parent, with 0 as the second.
    auto result = equality_resolution(bank, clause(bank, c.clause), 3, SelectAll());
    EXPECT_EQ(conclusion_texts(bank, result), c.expected) << c.clause;
    for (const Inference& inference : result) {
      EXPECT_EQ(inference.derivation, (Derivation{InferenceRule::EqualityResolution, 3, 0}));
      EXPECT_EQ(inference.conclusion.age, 0u);
      EXPECT_EQ(inference.conclusion.role, ClauseRole::Axiom);
    }
  }
}

TEST(EqualityResolution, OnlySelectedLiterals) {
  TermBank bank;
  // Only literal 1 is selected, so ~Y = b is resolved away and ~X = a stays. Selecting nothing in
  // ~a = a gives no conclusion at all.
  ScriptedSelector selector({{"~X = a ∨ ~Y = b", {1}}, {"~a = a", {}}});
  EXPECT_EQ(conclusion_texts(bank, equality_resolution(bank, clause(bank, "~X = a | ~Y = b"), 0, selector)),
            (Texts{"~X = a"}));
  EXPECT_TRUE(equality_resolution(bank, clause(bank, "~a = a"), 0, selector).empty());
}

TEST(EqualityResolution, SelectedPositionOutsideTheClauseIsAnInternalError) {
  TermBank bank;
  // The clause has one literal, so selected position 1 is out of range.
  ScriptedSelector selector({{"~a = a", {1}}});
  EXPECT_THROW(equality_resolution(bank, clause(bank, "~a = a"), 0, selector), InternalError);
}

}  // namespace
}  // namespace kestrimund
