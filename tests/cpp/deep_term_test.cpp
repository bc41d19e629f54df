// The term walkers of the rules on terms nested far deeper than recursion
// on an ordinary thread's stack survives. These run on the test's main
// thread (8 MiB), as manual steps run on the caller's.
#include <gtest/gtest.h>

#include "fol/ordering.h"
#include "fol/substitution.h"
#include "inference/superposition.h"
#include "inference_test_support.h"

namespace kestrimund {
namespace {

using testing::ScriptedSelector;

constexpr std::uint32_t kDepth = 500'000;

// f(f(...f(inner)...)) with `levels` applications of f.
TermId nest(TermBank& bank, TermId inner, std::uint32_t levels) {
  const NameId f = bank.intern("f");
  TermId t = inner;
  for (std::uint32_t i = 0; i < levels; ++i) t = bank.function(f, std::span<const TermId>(&t, 1));
  return t;
}

TEST(DeepTerms, SubstitutionAndRenaming) {
  TermBank bank;
  const TermId x = bank.variable("X");
  const TermId deep = nest(bank, x, kDepth);
  Substitution sigma;
  sigma.bind(x, bank.constant("a"));
  EXPECT_EQ(apply_substitution(bank, deep, sigma), nest(bank, bank.constant("a"), kDepth));
  EXPECT_EQ(apply_variable_map(bank, deep, VariableNameMap{{bank.intern("X"), bank.constant("a")}}),
            nest(bank, bank.constant("a"), kDepth));
  EXPECT_EQ(rename_variables(bank, deep, bank.renaming_suffix("", 1)), nest(bank, bank.variable("X_1"), kDepth));
}

TEST(DeepTerms, UnificationResolvesDeepBindings) {
  TermBank bank;
  const TermId x = bank.variable("X");
  const TermId y = bank.variable("Y");
  // X := f^n(Y) and Y := a: making the result idempotent rebuilds f^n(a).
  Substitution sigma;
  ASSERT_TRUE(unify(bank, bank.function("g", {x, y}), bank.function("g", {nest(bank, y, kDepth), bank.constant("a")}),
                    sigma));
  EXPECT_EQ(apply_substitution(bank, x, sigma), nest(bank, bank.constant("a"), kDepth));
}

TEST(DeepTerms, OrderingDescendsToTheFirstDifference) {
  TermBank bank;
  const KnuthBendixOrdering ordering;
  const TermId left = nest(bank, bank.constant("a"), kDepth);
  const TermId right = nest(bank, bank.constant("b"), kDepth);
  EXPECT_EQ(ordering.compare(bank, left, right), TermOrdering::Less);
  EXPECT_EQ(ordering.compare(bank, right, left), TermOrdering::Greater);
  KnuthBendixOrdering weighted;
  weighted.symbol_weights["f"] = 2;
  EXPECT_EQ(weighted.weight(bank, left), 2u * kDepth + 1);
}

TEST(DeepTerms, SuperpositionPositionsAndReplacement) {
  TermBank bank;
  const TermId a = bank.constant("a");
  const TermId b = bank.constant("b");
  const TermId deep = nest(bank, b, kDepth);
  std::vector<SubtermPosition> positions;
  subterm_positions(bank, deep, b, {}, positions);
  ASSERT_EQ(positions.size(), 1u);
  EXPECT_EQ(positions[0].path, TermPath(kDepth, 0));
  EXPECT_EQ(replace_at_position(bank, deep, positions[0].path, a), nest(bank, a, kDepth));

  // b = a rewrites the innermost b of p(f^n(b)).
  Clause from;
  from.literals.push_back(Literal{bank.equation(b, a), true});
  Clause into;
  into.literals.push_back(Literal{bank.atom(bank.intern("p"), std::span<const TermId>(&deep, 1)), true});
  const ScriptedSelector selector;
  const std::vector<Inference> conclusions = superposition(bank, from, into, 0, 1, selector);
  ASSERT_EQ(conclusions.size(), 1u);
  const TermId expected = nest(bank, a, kDepth);
  EXPECT_EQ(conclusions[0].conclusion.literals,
            (std::vector<Literal>{Literal{bank.atom(bank.intern("p"), std::span<const TermId>(&expected, 1)), true}}));
}

}  // namespace
}  // namespace kestrimund
