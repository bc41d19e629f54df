#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fol/format.h"
#include "fol/substitution.h"
#include "fol/term.h"
#include "term_builder.h"

namespace kestrimund {
namespace {

using testing::term;

// Terms a bank holds before a mark: they must read and intern the same after
// a roll back.
std::vector<TermId> some_terms(TermBank& bank) {
  std::vector<TermId> terms;
  for (int i = 0; i < 50; ++i) terms.push_back(term(bank, "f(X,g(a" + std::to_string(i) + "),Y)"));
  return terms;
}

struct RollbackCase {
  const char* what;
  int new_terms;  // enough to grow the hash table, or not
};

TEST(TermBankRollback, ForgetsNodesNamesAndCachesSinceTheMark) {
  for (const RollbackCase& c : {RollbackCase{"table kept", 20}, RollbackCase{"table grown", 5000}}) {
    SCOPED_TRACE(c.what);
    TermBank bank;
    const std::vector<TermId> before = some_terms(bank);
    const TermId x = term(bank, "X");
    const TermId renamed_before = bank.suffixed_variable(x, bank.renaming_suffix("c", 1));
    bank.remember_default_order(before[0], before[1], 2);
    const NameId suffix_c1 = bank.renaming_suffix("c", 1);
    const TermId copy_before = rename_variables(bank, before[2], suffix_c1);
    const std::size_t nodes = bank.term_count(), names = bank.names().size(), bytes = bank.memory_bytes();

    const TermBankMark mark = bank.mark();
    std::vector<TermId> made;
    std::vector<TermId> args(20000, x);  // an argument list stored on its own
    made.push_back(bank.function(bank.intern("wide"), args));
    for (int i = 0; i < c.new_terms; ++i) made.push_back(term(bank, "h(b" + std::to_string(i) + ",X)"));
    bank.suffixed_variable(x, bank.renaming_suffix("", 7));
    bank.remember_default_order(before[0], made[1], 1);
    bank.remember_default_order(made[2], before[1], 1);
    const NameId suffix_9 = bank.renaming_suffix("", 9);
    rename_variables(bank, before[3], suffix_9);  // a copy made after the mark of a term from before it
    rename_variables(bank, made[3], suffix_c1);   // a copy of a term made after the mark
    bank.roll_back(mark);

    EXPECT_EQ(bank.term_count(), nodes);
    EXPECT_EQ(bank.names().size(), names);
    EXPECT_EQ(bank.memory_bytes(), bytes);
    EXPECT_EQ(bank.names().find("b0"), NameTable::kUnknown);
    // What was there is found again, under its old handle.
    EXPECT_EQ(some_terms(bank), before);
    EXPECT_EQ(bank.suffixed_variable(x, bank.renaming_suffix("c", 1)), renamed_before);
    EXPECT_EQ(bank.recall_default_order(before[0], before[1]), std::optional<std::uint8_t>(2));
    EXPECT_EQ(bank.recall_renamed(before[2], suffix_c1), std::optional<TermId>(copy_before));
    EXPECT_EQ(bank.term_count(), nodes);
    // Handles of forgotten terms are given out again, and no cache
    // remembers the old meaning.
    const TermId reused = term(bank, "k(c)");
    EXPECT_EQ(reused.index, nodes + 1);
    EXPECT_EQ(format_term(bank, reused), "k(c)");
    EXPECT_FALSE(bank.recall_default_order(before[0], made[1]).has_value());
    EXPECT_FALSE(bank.recall_default_order(made[2], before[1]).has_value());
    EXPECT_FALSE(bank.recall_renamed(before[3], suffix_9).has_value());
    EXPECT_FALSE(bank.recall_renamed(made[3], suffix_c1).has_value());
    EXPECT_EQ(format_term(bank, rename_variables(bank, before[3], bank.renaming_suffix("", 9))), "f(X_9,g(a3),Y_9)");
    const TermId renamed_again = bank.suffixed_variable(x, bank.renaming_suffix("", 7));
    EXPECT_EQ(bank.name_text(renamed_again), "X_7");
    for (int i = 0; i < c.new_terms; ++i) term(bank, "h(b" + std::to_string(i) + ",X)");
    EXPECT_EQ(format_term(bank, term(bank, "h(b3,X)")), "h(b3,X)");
  }
}

TEST(TermBankRollback, CheckpointRollsBackUnlessKept) {
  TermBank bank;
  term(bank, "f(a)");
  const std::size_t nodes = bank.term_count();
  {
    TermBankCheckpoint checkpoint(bank);
    term(bank, "g(b)");
  }
  EXPECT_EQ(bank.term_count(), nodes);
  {
    TermBankCheckpoint checkpoint(bank);
    term(bank, "g(b)");
    checkpoint.keep();
  }
  EXPECT_EQ(bank.term_count(), nodes + 2);
}

}  // namespace
}  // namespace kestrimund
