#include "saturation/kept_literal_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "fol/format.h"
#include "fol/substitution.h"
#include "random_clauses.h"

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

// Clauses filed, removed and filed again at random; after each change a
// pattern's candidates must be filed clauses, ascending and once each,
// include every filed clause the pattern subsumes, and be no longer or
// lighter than it. Long lists go to the tree with a bound of 0.
TEST(KeptLiteralIndexDifferential, SubsumptionCandidatesCoverThePlainScan) {
  for (const auto& [seed, read_lists_up_to] : {std::pair{41u, KeptLiteralIndex::kReadListsUpTo},
                                              std::pair{42u, std::size_t{0}}, std::pair{43u, std::size_t{4}}}) {
    TermBank bank;
    testing::RandomClauses generator(bank, kShape, seed);
    KeptLiteralIndex index(read_lists_up_to);
    std::vector<Clause> clauses;
    std::map<std::uint64_t, bool> filed;  // ids filed now
    std::vector<std::uint64_t> left;      // ids removed, which may be filed again
    std::size_t subsumed_found = 0;
    std::size_t tight_answers = 0;
    for (int step = 0; step < 2500; ++step) {
      const std::uint64_t action = generator.draw(8);
      if (!filed.empty() && action < 3) {
        auto victim = filed.begin();
        std::advance(victim, static_cast<std::ptrdiff_t>(generator.draw(filed.size())));
        index.remove(bank, clauses[victim->first].literals, victim->first);
        left.push_back(victim->first);
        filed.erase(victim);
      } else if (!left.empty() && action == 3) {
        const std::uint64_t id = left[generator.draw(left.size())];
        if (!filed.contains(id)) {
          index.insert(bank, clauses[id].literals, id);
          filed.emplace(id, true);
        }
      } else {
        clauses.push_back(clauses.empty() || generator.draw(2) == 0
                              ? generator.clause()
                              : generator.variant_of(clauses[generator.draw(clauses.size())]));
        index.insert(bank, clauses.back().literals, clauses.size() - 1);
        filed.emplace(clauses.size() - 1, true);
      }
      // Patterns: fresh clauses and parts of filed ones, which subsume them.
      Clause pattern = generator.clause();
      if (generator.draw(2) == 0 && !clauses.empty()) {
        pattern = clauses[generator.draw(clauses.size())];
        if (pattern.literals.size() > 1) pattern.literals.resize(1 + generator.draw(pattern.literals.size()));
      }
      std::vector<std::uint64_t> found;
      index.subsumption_candidates(bank, pattern.literals, found);
      ASSERT_TRUE(std::is_sorted(found.begin(), found.end()));
      ASSERT_TRUE(std::adjacent_find(found.begin(), found.end()) == found.end());
      for (std::uint64_t id : found) {
        ASSERT_TRUE(filed.contains(id)) << "seed " << seed << " step " << step;
        ASSERT_GE(clauses[id].literals.size(), pattern.literals.size());
        ASSERT_GE(weight(bank, clauses[id]), weight(bank, pattern));
      }
      std::vector<std::uint64_t> expected;
      for (const auto& [id, unused] : filed) {
        std::vector<bool> used(clauses[id].literals.size(), false);
        Substitution sigma;
        if (subsumes(bank, pattern.literals, clauses[id].literals, used, sigma)) expected.push_back(id);
      }
      ASSERT_TRUE(std::includes(found.begin(), found.end(), expected.begin(), expected.end()))
          << "seed " << seed << " step " << step << ": " << format_clause(bank, pattern);
      subsumed_found += expected.size();
      tight_answers += !expected.empty() && found == expected ? 1 : 0;
    }
    EXPECT_GT(subsumed_found, 500u) << "seed " << seed;  // patterns do subsume
    EXPECT_GT(tight_answers, 200u) << "seed " << seed;   // and the sifting is not idle
    EXPECT_EQ(index.entry_count() == 0, filed.empty());
  }
}

}  // namespace
}  // namespace kestrimund
