// Loads that fail: the bound on the clause form holds for a whole load, and
// a failed load rolled back leaves its bank as it was.
#include <gtest/gtest.h>

#include <string>

#include "formula_text.h"
#include "parser/clause_form_size.h"
#include "parser/cnf_conversion.h"
#include "parser/tptp.h"
#include "parser/tptp_grammar.h"

namespace kestrimund {
namespace {

using testing::clauses_text;

// (x1 & ... & xn) | (y1 & ... & ym): n * m clauses of two literals.
std::string product_formula(const std::string& name, int n, int m) {
  // Each atom is the name, then the prefix, then an index, so "a" with "x" and count 2 gives "(ax0
  // & ax1)". Formulas with different names thus share no atoms.
  auto conjunction = [&](const char* prefix, int count) {
    std::string text = "(";
    for (int i = 0; i < count; ++i) text += (i > 0 ? " & " : "") + name + prefix + std::to_string(i);
    return text + ")";
  };
  return conjunction("x", n) + " | " + conjunction("y", m);
}

std::string chain_of_equivalences(int atoms) {
  std::string text = "p0";
  for (int i = 1; i < atoms; ++i) text += " <=> p" + std::to_string(i);
  return text;
}

TEST(FailedLoad, TheBoundOnConvertedLiteralsHoldsForTheWholeLoad) {
  // The small formula gives 100 × 500 = 50,000 clauses; the large one 2230 × 2230 = 4,972,900.
  const std::string small = "fof(small, axiom, " + product_formula("a", 100, 500) + ").\n";
  const std::string large = "fof(large, axiom, " + product_formula("b", 2230, 2230) + ").\n";
  TermBank bank;
  {
    TptpGrammar grammar(bank);
    // Strips the 18 characters of "fof(large, axiom, " and the trailing ").\n" so that only the
    // formula is parsed.
    std::string_view in = std::string_view(large).substr(18, large.size() - 21);
    auto formula = grammar.binary_formula(in);
    // The formula must parse completely, leaving no input behind.
    ASSERT_TRUE(formula && in.empty());
    EXPECT_LE(clause_form_size(*formula).literals, kMaxConvertedLiterals);  // alone it would load
  }
  // Each file fits alone, but together they exceed the bound, so the whole load fails.
  auto both = load_problem(bank, small + large, {}, std::nullopt);
  ASSERT_FALSE(both.ok());
  EXPECT_EQ(both.error(), cnf_too_large_message());
  // After the failed joint load, the small file still loads by itself into its 50,000 clauses.
  EXPECT_EQ(load_problem(bank, small, {}, std::nullopt).value().size(), 50000u);
}

TEST(FailedLoad, RolledBackLoadsLeaveNoNodesOrNames) {
  const std::string failing = "fof(a, axiom, ![X]: ?[Y]: p(X, f(Y))).\nfof(b, axiom, ?[Z]: q(g(Z), c)).\n"
                              "cnf(c, axiom, r(h(a), k(b))).\nfof(chain, axiom, " +
                              chain_of_equivalences(28) + ").\n";
  TermBank bank;
  ASSERT_TRUE(load_problem(bank, "cnf(p, axiom, p(a)).", {}, std::nullopt).ok());
  // Records the bank's size after one good load, for comparison once the failing attempts are
  // over.
  const std::size_t nodes = bank.term_count(), names = bank.names().size(), bytes = bank.memory_bytes();
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Each attempt gets its own checkpoint, which leaves scope at the end of the iteration. The
    // checks after the loop expect the bank back at the recorded counts.
    TermBankCheckpoint checkpoint(bank);
    auto loaded = load_problem(bank, failing, {}, std::nullopt);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error(), cnf_too_large_message());
    // The failing load did add nodes before it stopped, so the equalities after the loop depend on
    // the rollback.
    EXPECT_GT(bank.term_count(), nodes);
  }
  EXPECT_EQ(bank.term_count(), nodes);
  EXPECT_EQ(bank.names().size(), names);
  EXPECT_EQ(bank.memory_bytes(), bytes);
  // The Skolem numbering starts again where it stood.
  auto next = load_problem(bank, "fof(e, axiom, ?[X]: s(X)).", {}, std::nullopt);
  // sk0 shows that the existentials in the failed loads left no Skolem names consumed.
  EXPECT_EQ(clauses_text(bank, next.value()), "[s(sk0)]");
}

}  // namespace
}  // namespace kestrimund
