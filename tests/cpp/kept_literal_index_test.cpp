#include "saturation/kept_literal_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "fol/format.h"
#include "fol/substitution.h"
#include "random_clauses.h"
#include "term_builder.h"

namespace kestrimund {
namespace {

// Flat and nested literals, shared variables and repeated predicates: what
// the lists, the masks and the counts each sift by.
const testing::ClauseShape kShape{
    .variables = {"X", "Y", "Z"},
    .constants = {"a", "b", "c"},
    .functions = {{"f", 1}, {"g", 2}},
    .atoms = {{"p", {2}}, {"p", {2}}, {"p", {1, 0}}, {"q", {0, 2, 1}}, {"q", {0, 2, 1}}, {"s", {1}}, {"s", {0}},
              {"=", {2, 2}}, {"r", {}}},
    .negative = {1, 3},
    .lengths = {1, 2, 2, 3, 3, 4, 5},
    .ground_unit = {1, 8},
};

// `literal` has the predicate and polarity of `pattern` and, at argument
// `position`, the same top symbol when the pattern has a symbol there.
bool agrees_at(const TermBank& bank, const Literal& pattern, const Literal& literal, std::size_t position) {
  if (pattern.polarity != literal.polarity || bank.name(pattern.atom) != bank.name(literal.atom) ||
      bank.arity(pattern.atom) != bank.arity(literal.atom)) {
    return false;
  }
  if (position >= bank.arity(pattern.atom)) return true;
  const TermId p = bank.args(pattern.atom)[position];
  const TermId l = bank.args(literal.atom)[position];
  if (bank.kind(p) == TermKind::Variable) return true;
  return bank.kind(l) == bank.kind(p) && bank.name(l) == bank.name(p) && bank.arity(l) == bank.arity(p);
}

bool is_instance(const TermBank& bank, const Literal& pattern, const Literal& literal) {
  Substitution sigma;
  return pattern.polarity == literal.polarity && match_term(bank, pattern.atom, literal.atom, sigma);
}

// The plain test: each literal of `pattern` meets a distinct literal of
// `target` that is an instance of it, under one substitution.
bool subsumes(const TermBank& bank, std::span<const Literal> pattern, std::span<const Literal> target,
              std::vector<bool>& used, Substitution& sigma) {
  if (pattern.empty()) return true;
  for (std::size_t j = 0; j < target.size(); ++j) {
    if (used[j] || target[j].polarity != pattern.front().polarity) continue;
    const Substitution::Mark mark = sigma.mark();
    if (match_term(bank, pattern.front().atom, target[j].atom, sigma)) {
      used[j] = true;
      if (subsumes(bank, pattern.subspan(1), target, used, sigma)) return true;
      used[j] = false;
    }
    sigma.undo(mark);
  }
  return false;
}

std::uint64_t weight(const TermBank& bank, const Clause& clause) {
  std::uint64_t sum = 0;
  for (const Literal& literal : clause.literals) sum += bank.node(literal.atom).symbol_count;
  return sum;
}

// An index under random change: clauses filed, removed and filed again.
// Each step changes it once and draws a pattern, a fresh clause or a part
// of a filed one (which subsumes it).
class Churn {
 public:
  Churn(std::uint32_t seed, std::size_t read_lists_up_to) : generator_(bank, kShape, seed), index(read_lists_up_to) {}

  Clause step() {
    const std::uint64_t action = generator_.draw(8);
    if (!filed.empty() && action < 3) {
      auto victim = filed.begin();
      std::advance(victim, static_cast<std::ptrdiff_t>(generator_.draw(filed.size())));
      index.remove(bank, clauses[*victim].literals, *victim);
      left_.push_back(*victim);
      filed.erase(victim);
    } else if (!left_.empty() && action == 3) {
      const std::uint64_t id = left_[generator_.draw(left_.size())];
      if (filed.insert(id).second) index.insert(bank, clauses[id].literals, id);
    } else {
      clauses.push_back(clauses.empty() || generator_.draw(2) == 0
                            ? generator_.clause()
                            : generator_.variant_of(clauses[generator_.draw(clauses.size())]));
      index.insert(bank, clauses.back().literals, clauses.size() - 1);
      filed.insert(clauses.size() - 1);
    }
    Clause pattern = generator_.clause();
    if (generator_.draw(2) == 0 && !clauses.empty()) {
      pattern = clauses[generator_.draw(clauses.size())];
      if (pattern.literals.size() > 1) pattern.literals.resize(1 + generator_.draw(pattern.literals.size()));
    }
    return pattern;
  }

  TermBank bank;

 private:
  testing::RandomClauses generator_;

 public:
  KeptLiteralIndex index;
  std::vector<Clause> clauses;
  std::set<std::uint64_t> filed;  // ids filed now

 private:
  std::vector<std::uint64_t> left_;  // ids removed, which may be filed again
};

// Long lists are searched in the tree; a bound of 0 sends every literal
// with symbols the lists do not see there, a small one the deep literals.
const std::pair<std::uint32_t, std::size_t> kRuns[] = {
    {41u, KeptLiteralIndex::kReadListsUpTo}, {42u, 0}, {43u, 4}};

TEST(KeptLiteralIndexDifferential, HoldersOfInstancesMatchThePlainScan) {
  for (const auto& [seed, read_lists_up_to] : kRuns) {
    Churn churn(seed, read_lists_up_to);
    const TermBank& bank = churn.bank;
    std::size_t exact_answers = 0;
    for (int step = 0; step < 2000; ++step) {
      const Clause pattern = churn.step();
      std::vector<std::uint64_t> found;
      churn.index.clauses_with_instances(bank, pattern.literals, found);
      ASSERT_TRUE(std::adjacent_find(found.begin(), found.end(), std::greater_equal<>()) == found.end());  // ascending, once each
      std::vector<std::uint64_t> expected;
      for (std::uint64_t id : churn.filed) {
        const bool holds_all = std::all_of(pattern.literals.begin(), pattern.literals.end(), [&](const Literal& p) {
          return std::any_of(churn.clauses[id].literals.begin(), churn.clauses[id].literals.end(),
                             [&](const Literal& l) { return is_instance(bank, p, l); });
        });
        if (holds_all) expected.push_back(id);
      }
      for (std::uint64_t id : found) ASSERT_TRUE(churn.filed.contains(id)) << "seed " << seed << " step " << step;
      ASSERT_TRUE(std::includes(found.begin(), found.end(), expected.begin(), expected.end()))
          << "seed " << seed << " step " << step << ": " << format_clause(bank, pattern);
      // And no clause that lacks, for some literal and either of its first
      // two arguments, a literal that agrees with it there.
      for (std::uint64_t id : found) {
        for (const Literal& p : pattern.literals) {
          for (std::size_t position : {0u, 1u}) {
            ASSERT_TRUE(std::any_of(churn.clauses[id].literals.begin(), churn.clauses[id].literals.end(),
                                    [&](const Literal& l) { return agrees_at(bank, p, l, position); }))
                << "seed " << seed << " step " << step << ": " << format_clause(bank, pattern) << " vs "
                << format_clause(bank, churn.clauses[id]);
          }
        }
      }
      exact_answers += !expected.empty() && found == expected ? 1 : 0;
    }
    EXPECT_GT(exact_answers, 100u) << "seed " << seed;  // the sifting is not idle
    EXPECT_EQ(churn.index.entry_count() == 0, churn.filed.empty());
  }
}

// The candidates of a pattern are filed clauses, ascending and once each,
// include every filed clause the pattern subsumes, and are no shorter or
// lighter than it.
TEST(KeptLiteralIndexDifferential, SubsumptionCandidatesCoverThePlainScan) {
  for (const auto& [seed, read_lists_up_to] : kRuns) {
    Churn churn(seed, read_lists_up_to);
    const TermBank& bank = churn.bank;
    std::size_t subsumed_found = 0;
    std::size_t tight_answers = 0;
    for (int step = 0; step < 2500; ++step) {
      const Clause pattern = churn.step();
      std::vector<std::uint64_t> found;
      churn.index.subsumption_candidates(bank, pattern.literals, found);
      ASSERT_TRUE(std::adjacent_find(found.begin(), found.end(), std::greater_equal<>()) == found.end());  // ascending, once each
      for (std::uint64_t id : found) {
        ASSERT_TRUE(churn.filed.contains(id)) << "seed " << seed << " step " << step;
        ASSERT_GE(churn.clauses[id].literals.size(), pattern.literals.size());
        ASSERT_GE(weight(bank, churn.clauses[id]), weight(bank, pattern));
      }
      std::vector<std::uint64_t> expected;
      for (std::uint64_t id : churn.filed) {
        std::vector<bool> used(churn.clauses[id].literals.size(), false);
        Substitution sigma;
        if (subsumes(bank, pattern.literals, churn.clauses[id].literals, used, sigma)) expected.push_back(id);
      }
      ASSERT_TRUE(std::includes(found.begin(), found.end(), expected.begin(), expected.end()))
          << "seed " << seed << " step " << step << ": " << format_clause(bank, pattern);
      subsumed_found += expected.size();
      tight_answers += !expected.empty() && found == expected ? 1 : 0;
    }
    EXPECT_GT(subsumed_found, 500u) << "seed " << seed;  // patterns do subsume
    EXPECT_GT(tight_answers, 200u) << "seed " << seed;   // and the sifting is not idle
    EXPECT_EQ(churn.index.entry_count() == 0, churn.filed.empty());
  }
}

std::vector<int> numbered(int from, int to) {
  std::vector<int> numbers(static_cast<std::size_t>(to - from));
  std::iota(numbers.begin(), numbers.end(), from);
  return numbers;
}

std::vector<int> joined(std::vector<int> first, const std::vector<int>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// Literal 2k is p(ck) and 2k+1 is ~p(ck): neighbouring numbers share an
// atom and differ only in polarity.
Literal numbered_literal(TermBank& bank, int number) {
  return testing::literal(bank, (number % 2 == 0 ? "p(c" : "~p(c") + std::to_string(number / 2) + ")");
}

// Filing finds a clause's repeated literals pairwise up to 32 literals and
// by sorting beyond: on either side of that bound each distinct literal is
// filed once for the clause, and removing the clause takes back exactly
// that, whatever another clause holding one of its literals keeps.
TEST(KeptLiteralIndex, RepeatedLiteralsAreFiledOnceAtEveryLength) {
  struct Case {
    const char* name;
    std::vector<int> literals;
  };
  std::vector<int> scattered;  // 40 literals, each 2 or 3 times, never adjacent
  for (int i = 0; i < 100; ++i) scattered.push_back(i * 7 % 40);
  const Case cases[] = {
      {"32, pairwise, first repeated last", joined(numbered(0, 31), {0})},
      {"33, sorted, first repeated last", joined(numbered(0, 32), {0})},
      {"33, sorted, repeat at the start", joined({5, 5}, numbered(6, 37))},
      {"33, sorted, last two equal", joined(numbered(0, 31), {40, 40})},
      {"33, sorted, one literal throughout", std::vector<int>(33, 3)},
      {"100, sorted, scattered repeats", scattered},
      {"100, sorted, each atom in both polarities", numbered(0, 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TermBank bank;
    std::vector<Literal> clause;
    for (int number : c.literals) clause.push_back(numbered_literal(bank, number));
    const std::set<int> distinct(c.literals.begin(), c.literals.end());
    KeptLiteralIndex index;
    index.insert(bank, clause, 0);
    EXPECT_EQ(index.literal_count(), distinct.size());
    EXPECT_EQ(index.entry_count(), distinct.size());
    // A short clause sharing one of the literals, which must outlive the
    // long one's removal.
    const int shared = *distinct.begin();
    const std::vector<Literal> other = {numbered_literal(bank, shared)};
    index.insert(bank, other, 1);
    std::vector<std::uint64_t> found;
    for (int number : distinct) {
      const Literal pattern[] = {numbered_literal(bank, number)};
      index.clauses_with_instances(bank, pattern, found);
      EXPECT_EQ(found, (number == shared ? std::vector<std::uint64_t>{0, 1} : std::vector<std::uint64_t>{0}))
          << "literal " << number;
    }
    index.remove(bank, clause, 0);
    EXPECT_EQ(index.literal_count(), 1u);
    EXPECT_EQ(index.entry_count(), 1u);
    index.clauses_with_instances(bank, other, found);
    EXPECT_EQ(found, std::vector<std::uint64_t>{1});
    index.remove(bank, other, 1);
    EXPECT_EQ(index.literal_count(), 0u);
    EXPECT_EQ(index.entry_count(), 0u);
  }
}

}  // namespace
}  // namespace kestrimund
