#include <gtest/gtest.h>

#include "fol/internal_error.h"
#include "inference/resolution.h"
#include "inference_test_support.h"

namespace kestrimund {
namespace {

using testing::clause;
using testing::conclusion_texts;
using testing::ScriptedSelector;
using Texts = std::vector<std::string>;

TEST(Resolution, Table) {
  struct Case {
    const char* first;
    const char* second;
    std::uint64_t first_id;
    std::uint64_t second_id;
    Texts expected;
  };
  const Case cases[] = {
      {"p(a)", "~p(a)", 0, 1, {"⊥"}},
      // The second premise's variables carry the suffix, the first's do not.
      {"p(X) | q(X)", "~p(a) | r(X)", 2, 4, {"q(a) ∨ r(X_c4)"}},
      {"~p(a) | r(X)", "p(X) | q(X)", 4, 2, {"r(X) ∨ q(a)"}},
      // Suffixes accumulate over generations.
      {"q(Y)", "~q(a) | s(X_c3)", 1, 5, {"s(X_c3_c5)"}},
      // Repeated literals are removed.
      {"p(X) | q(a)", "~p(b) | q(a)", 0, 1, {"q(a)"}},
      // q(a) ∨ ~q(a) is dropped; p(X) ∨ ~p(Y_c9) is no tautology.
      {"p(X) | q(a)", "~p(Y) | ~q(a)", 0, 9, {"p(X) ∨ ~p(Y_c9)"}},
      // Same polarity, or same name with another arity: never paired.
      {"p(a)", "p(a)", 0, 1, {}},
      {"p(a)", "~p(a,b)", 0, 1, {}},
      {"p(a) | q(b)", "~r(a) | ~s(b)", 0, 1, {}},
      {"p(f(X))", "~p(a)", 0, 1, {}},
      // A name of the first premise that equals a renamed name is one variable.
      {"p(X_c4) | q(X_c4)", "~p(a) | r(X)", 0, 4, {"q(a) ∨ r(a)"}},
      // Several pairs, in ascending positions of the first then the second.
      {"p(X) | q(X)", "~q(a) | ~p(b)", 0, 1, {"q(b) ∨ ~q(a)", "p(a) ∨ ~p(b)"}},
      {"p(X, f(Y))", "~p(g(Y), X) | r(X, Y)", 0, 2, {"r(f(Y),Y_c2)"}},
  };
  SelectAll select_all;
  for (const Case& c : cases) {
    TermBank bank;
    auto result = resolution(bank, clause(bank, c.first), clause(bank, c.second), c.first_id, c.second_id, select_all);
    EXPECT_EQ(conclusion_texts(bank, result), c.expected) << c.first << " against " << c.second;
    for (const Inference& inference : result) {
      EXPECT_EQ(inference.derivation, (Derivation{InferenceRule::Resolution, c.first_id, c.second_id}));
    }
  }
}

TEST(Resolution, SelfResolutionMeetsARenamedCopy) {
  TermBank bank;
  Clause c = clause(bank, "p(X) | ~p(f(X))");
  auto result = resolution(bank, c, c, 3, 3, SelectAll());
  EXPECT_EQ(conclusion_texts(bank, result), (Texts{"~p(f(f(X_c3))) ∨ p(X_c3)", "p(X) ∨ ~p(f(f(X)))"}));
}

TEST(Resolution, ConclusionsAreFreshAxiomsOfAgeZero) {
  TermBank bank;
  Clause first = clause(bank, "p(X) | q(X)");
  first.id = 2;
  first.age = 5;
  first.role = ClauseRole::NegatedConjecture;
  Clause second = clause(bank, "~p(a)");
  second.age = 7;
  second.role = ClauseRole::Hypothesis;
  auto result = resolution(bank, first, second, 2, 4, SelectAll());
  ASSERT_EQ(result.size(), 1u);
  EXPECT_FALSE(result[0].conclusion.id.has_value());
  EXPECT_EQ(result[0].conclusion.age, 0u);
  EXPECT_EQ(result[0].conclusion.role, ClauseRole::Axiom);
}

TEST(Resolution, OnlySelectedLiteralsTakePart) {
  TermBank bank;
  ScriptedSelector selector({{"p(a) ∨ q(a)", {1}}, {"~p(a)", {}}});
  Clause first = clause(bank, "p(a) | q(a)");
  EXPECT_EQ(conclusion_texts(bank, resolution(bank, first, clause(bank, "~p(b) | ~q(a)"), 0, 1, selector)),
            (Texts{"p(a) ∨ ~p(b)"}));
  // p(a) is not selected in the first premise.
  EXPECT_TRUE(resolution(bank, first, clause(bank, "~p(a) | r(b)"), 0, 1, selector).empty());
  // An empty selection on either side yields nothing.
  EXPECT_TRUE(resolution(bank, clause(bank, "p(a)"), clause(bank, "~p(a)"), 0, 1, selector).empty());
  EXPECT_TRUE(resolution(bank, clause(bank, "~p(a)"), clause(bank, "p(a)"), 0, 1, selector).empty());
}

TEST(Resolution, SelectedPositionOutsideTheClauseIsAnInternalError) {
  TermBank bank;
  ScriptedSelector selector({{"~p(a)", {3}}});
  EXPECT_THROW(resolution(bank, clause(bank, "p(a)"), clause(bank, "~p(a)"), 0, 1, selector), InternalError);
}

TEST(DedupLiterals, KeepsFirstOccurrencesInOrder) {
  TermBank bank;
  Clause c = clause(bank, "q(a) | p(X) | q(a) | ~p(X) | p(X) | q(b)");
  Clause deduped;
  deduped.literals = dedup_literals(c.literals);
  EXPECT_EQ(format_clause(bank, deduped), "q(a) ∨ p(X) ∨ ~p(X) ∨ q(b)");
  EXPECT_TRUE(dedup_literals({}).empty());
}

}  // namespace
}  // namespace kestrimund
