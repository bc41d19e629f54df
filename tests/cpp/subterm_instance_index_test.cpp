/*
 * Checks SubtermInstanceIndex and the saturation queries built on it. The index maps a pattern to
 * the ascending ids of filed clauses that have some subterm of an atom argument matching the
 * pattern. The first two tests use hand-made clauses to check answers, removal, reinsertion and
 * subterm counting. The third runs random inserts, removals and queries and compares every answer
 * with holds_instance, a direct scan. The last two compare SaturationState's
 * backward_demodulation_targets and least_rewriting_demodulator with scans that use
 * demodulator_equation and rewrite_literals, over patterns made by generalised and random_subterm.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../../bench/clause_batch.h"
#include "fol/format.h"
#include "fol/internal_error.h"
#include "fol/substitution.h"
#include "inference/demodulation.h"
#include "saturation/state.h"
#include "saturation/subterm_instance_index.h"
#include "selection/age_weight.h"
#include "term_builder.h"

namespace kestrimund {
namespace {

using testing::clause;
using testing::term;

// Wraps the out-parameter query in a fresh vector. The tests compare the result with lists in
// ascending id order, so the index is expected to answer in that order.
std::vector<std::uint64_t> instances_of(const SubtermInstanceIndex& index, const TermBank& bank, TermId pattern) {
  std::vector<std::uint64_t> ids;
  index.clauses_with_instances(bank, pattern, ids);
  return ids;
}

TEST(SubtermInstanceIndex, FindsClausesHoldingAnInstance) {
  TermBank bank;
  SubtermInstanceIndex index;
  const std::vector<Clause> clauses = {
      clause(bank, "p(f(a,a))"),              // 0
      clause(bank, "p(f(a,b)) | q(g(X))"),    // 1
      clause(bank, "f(X,Y) = b"),             // 2: variables are no instance of a symbol
      clause(bank, "q(h(f(b,b),f(b,b)))"),    // 3: one subterm twice
      clause(bank, "~r(g(a),c) | q(f(c,c))"),  // 4
  };
  // Each id is the clause's position in the vector, so the numbers in the expected lists refer to
  // the clauses above.
  for (std::uint64_t id = 0; id < clauses.size(); ++id) index.insert(bank, clauses[id], id);
  struct Case {
    const char* pattern;
    std::vector<std::uint64_t> expected;
  };
  // Worked example for f(X,b): it matches f(a,b) in clause 1 and f(b,b) in clause 3. It does not
  // match f(X,Y) in clause 2, because there the second argument is the variable Y, not b.
  const Case cases[] = {
      {"f(X,Y)", {0, 1, 2, 3, 4}},
      {"f(X,X)", {0, 3, 4}},  // repeated variables are checked
      {"f(a,X)", {0, 1}},
      {"f(X,b)", {1, 3}},
      {"g(X)", {1, 4}},
      {"g(a)", {4}},
      {"h(X,X)", {3}},
      {"h(f(X,Y),f(Y,X))", {3}},
      {"c", {4}},
      {"b", {1, 2, 3}},
      {"r(g(a),c)", {}},  // the atom itself is not a subterm of its arguments
      {"k(X)", {}},
  };
  // The pattern text is printed with a failure so the case can be found.
  for (const Case& c : cases) EXPECT_EQ(instances_of(index, bank, term(bank, c.pattern)), c.expected) << c.pattern;

  // Removing clause 3 takes away its h and f(b,b) subterms. The later queries then show that
  // clauses 0, 4 and 1, 2 are still found.
  index.remove(bank, clauses[3], 3);
  index.remove(bank, clauses[3], 3);  // twice: nothing more happens
  EXPECT_EQ(instances_of(index, bank, term(bank, "f(X,X)")), (std::vector<std::uint64_t>{0, 4}));
  EXPECT_TRUE(instances_of(index, bank, term(bank, "h(X,Y)")).empty());
  EXPECT_EQ(instances_of(index, bank, term(bank, "b")), (std::vector<std::uint64_t>{1, 2}));
  // The test expects a removed id to be refused on a later insert, so ids must not be reused.
  EXPECT_THROW(index.insert(bank, clauses[3], 3), InternalError);
}

// subterm_count counts distinct subterms once each, however many clauses hold them. Here g(a) and
// a are shared by both clauses.
TEST(SubtermInstanceIndex, LastHolderTakesTheSubtermAway) {
  TermBank bank;
  SubtermInstanceIndex index;
  const Clause shared = clause(bank, "p(f(g(a),X))");
  const Clause other = clause(bank, "p(f(g(a),b)) | q(g(a))");
  index.insert(bank, shared, 0);
  index.insert(bank, other, 1);
  // f(g(a),X), g(a), a, f(g(a),b), b
  EXPECT_EQ(index.subterm_count(), 5u);
  // Removing the second clause drops only the subterms that it alone held, f(g(a),b) and b, so the
  // count goes from 5 to 3.
  index.remove(bank, other, 1);
  EXPECT_EQ(index.subterm_count(), 3u);
  EXPECT_EQ(instances_of(index, bank, term(bank, "g(a)")), (std::vector<std::uint64_t>{0}));
  index.remove(bank, shared, 0);
  EXPECT_EQ(index.subterm_count(), 0u);
  index.insert(bank, clause(bank, "p(f(g(a),b))"), 2);
  EXPECT_EQ(instances_of(index, bank, term(bank, "f(X,b)")), (std::vector<std::uint64_t>{2}));
}

// The plain scan the index must agree with: every filed clause, every
// subterm of every argument, matched against the pattern.
bool holds_instance(const TermBank& bank, const Clause& c, TermId pattern) {
  // The stack is seeded with atom arguments, not atoms, so a pattern equal to a whole atom finds
  // nothing. This agrees with the r(g(a),c) case.
  std::vector<TermId> stack;
  for (const Literal& literal : c.literals) {
    for (TermId arg : bank.args(literal.atom)) stack.push_back(arg);
  }
  Substitution sigma;
  while (!stack.empty()) {
    const TermId t = stack.back();
    stack.pop_back();
    // The substitution is cleared before each attempt so that bindings from a failed match do not
    // carry into the next subterm.
    sigma.clear();
    if (match_term(bank, pattern, t, sigma)) return true;
    for (TermId arg : bank.args(t)) stack.push_back(arg);
  }
  return false;
}

// A pattern that often has instances: a subterm of a filed clause with
// some of its subterms replaced by variables (now and then by the same one).
TermId generalised(TermBank& bank, TermId t, std::mt19937_64& rng) {
  // Variables come back unchanged. Otherwise, about one time in four the whole subterm becomes V,
  // W1 or W2, each with roughly equal chance, so a pattern can repeat a variable. A non-function
  // node that is not replaced is kept as it is. A function is rebuilt with each argument
  // generalised in turn.
  const TermNode& n = bank.node(t);
  if (n.kind == TermKind::Variable) return t;
  if (rng() % 4 == 0) return bank.variable(rng() % 3 == 0 ? "V" : (rng() % 2 ? "W1" : "W2"));
  if (n.kind != TermKind::Function) return t;
  std::vector<TermId> args;
  for (std::uint32_t i = 0; i < n.arity; ++i) args.push_back(generalised(bank, n.args[i], rng));
  return bank.with_args(t, args);
}

// Picks a random literal and one argument of its atom, then keeps descending into a random
// argument while the term is a function and a one-in-three stop does not fire. The clause must
// have a literal whose atom has arguments, or the modulo divides by zero.
TermId random_subterm(const TermBank& bank, const Clause& c, std::mt19937_64& rng) {
  const Literal& literal = c.literals[rng() % c.literals.size()];
  TermId t = bank.args(literal.atom)[rng() % bank.args(literal.atom).size()];
  while (bank.node(t).kind == TermKind::Function && rng() % 3 != 0) t = bank.args(t)[rng() % bank.node(t).arity];
  return t;
}

// Takes the clause by value so the returned copy carries the given id.
Clause with_id(Clause c, std::uint64_t id) {
  c.id = id;
  return c;
}

TEST(SubtermInstanceIndex, MatchesThePlainScan) {
  for (std::uint64_t seed : {1u, 2u, 3u}) {
    TermBank bank;
    testing::RandomClauses factory(bank, bench::batch_shape(), seed);
    std::mt19937_64 rng(seed * 7919);
    SubtermInstanceIndex index;
    std::vector<Clause> clauses;
    std::set<std::uint64_t> filed;
    std::size_t non_empty_answers = 0;
    // Each step is a query about 20% of the time, and otherwise an insert or a removal, in a ratio
    // of 5 to 3. An insert is forced whenever nothing is filed, so removal always has a candidate.
    for (int step = 0; step < 3000; ++step) {
      const std::uint64_t roll = rng() % 10;
      if (roll < 5 || filed.empty()) {
        const std::uint64_t id = clauses.size();
        clauses.push_back(with_id(factory.clause(), id));
        index.insert(bank, clauses.back(), id);
        filed.insert(id);
      } else if (roll < 8) {
        auto it = filed.begin();
        // Moves the iterator forward a random distance, so any filed id can be removed with equal
        // chance.
        std::advance(it, static_cast<std::ptrdiff_t>(rng() % filed.size()));
        index.remove(bank, clauses[*it], *it);
        filed.erase(it);
      } else {
        // A quarter of patterns are fresh random terms. The rest generalise a subterm of any
        // clause created so far, including removed ones, so some queries must find nothing.
        TermId pattern = rng() % 4 == 0 ? factory.term(2)
                                        : generalised(bank, random_subterm(bank, clauses[rng() % clauses.size()], rng), rng);
        // A bare variable is wrapped in g so that the pattern has a function symbol at its root.
        if (bank.is_variable(pattern)) pattern = bank.function("g", {pattern});
        std::vector<std::uint64_t> expected;
        // filed is an ordered set, so expected comes out in ascending id order.
        for (std::uint64_t id : filed) {
          if (holds_instance(bank, clauses[id], pattern)) expected.push_back(id);
        }
        ASSERT_EQ(instances_of(index, bank, pattern), expected)
            << "seed " << seed << " step " << step << ": " << format_term(bank, pattern);
        non_empty_answers += !expected.empty();
      }
    }
    // The patterns must find something often, or the comparison means little.
    EXPECT_GT(non_empty_answers, 300u) << "seed " << seed;
    // Emptying the index must leave no subterm behind, which checks that the reference counts
    // balance.
    for (std::uint64_t id : filed) index.remove(bank, clauses[id], id);
    EXPECT_EQ(index.subterm_count(), 0u);
  }
}

// The loop rewrites the targets in the order given, so they must be every
// live kept clause that holds an instance of the demodulator's greater side
// (which includes every clause the rewrite changes), processed clauses
// first, each part ascending.
TEST(BackwardDemodulationTargets, HoldEveryClauseTheRewriteChangesInTheLoopsOrder) {
  for (std::uint64_t seed : {1u, 2u}) {
    TermBank bank;
    testing::RandomClauses factory(bank, bench::batch_shape(), seed);
    std::mt19937_64 rng(seed * 104729);
    const std::uint64_t kept = 300;
    std::vector<Clause> input;
    // Clause ids 0 to 299 are the candidate targets. Each of the 80 units appended after them
    // equates a generalised subterm of one of them with the constant e.
    for (std::uint64_t id = 0; id < kept; ++id) input.push_back(with_id(factory.clause(), id));
    for (int k = 0; k < 80; ++k) {
      TermId greater = generalised(bank, random_subterm(bank, input[rng() % kept], rng), rng);
      if (bank.is_variable(greater)) greater = bank.function("g", {greater});
      Clause unit;
      unit.literals.push_back({bank.equation(greater, bank.constant("e")), true});
      input.push_back(unit);
    }
    SaturationConfig config;
    config.timeout = RunTimeout{300, 0};
    SaturationState state(bank, config, std::move(input), std::make_unique<AgeWeightSelector>(0.5));
    for (std::uint64_t id = 0; id < kept; ++id) {
      // Clauses skipped here are never live, so they must never appear as targets.
      if (rng() % 8 == 0) continue;  // never kept
      state.mark_kept(id);
      if (rng() % 3 == 0) state.mark_processed(id);
    }
    std::size_t targets_seen = 0;
    std::size_t rewritten = 0;
    for (std::uint64_t unit = kept; unit < state.clauses.size(); ++unit) {
      // Backward simplification deletes some kept clauses between demodulators.
      for (int d = 0; d < 3; ++d) {
        // The victim may already be deleted or may never have been kept. The check that follows
        // still compares against status.
        const std::uint64_t victim = rng() % kept;
        state.delete_kept(std::span<const std::uint64_t>(&victim, 1));
      }
      state.add_demodulator(unit);
      const auto span = state.backward_demodulation_targets(unit);
      const std::vector<std::uint64_t> targets(span.begin(), span.end());
      const auto equation = state.demodulator_equation(unit);
      // When the state gives no equation for the unit, it must offer no targets.
      if (!equation) {
        EXPECT_TRUE(targets.empty());
        continue;
      }
      std::vector<std::uint64_t> expected;
      // Processed clauses come first, then unprocessed ones, each in ascending id order, which is
      // the order the loop rewrites them in.
      for (ClauseStatus wanted : {ClauseStatus::Processed, ClauseStatus::Unprocessed}) {
        for (std::uint64_t id = 0; id < kept; ++id) {
          if (state.status[id] == wanted && holds_instance(bank, state.clauses[id], equation->greater)) {
            expected.push_back(id);
          }
        }
      }
      ASSERT_EQ(targets, expected) << "seed " << seed << " unit " << format_clause(bank, state.clauses[unit]);
      targets_seen += targets.size();
      // Each live clause that the equation actually changes must be among the targets. Targets
      // that do not change are allowed.
      for (std::uint64_t id = 0; id < kept; ++id) {
        const bool live = state.status[id] == ClauseStatus::Processed || state.status[id] == ClauseStatus::Unprocessed;
        if (!live || !rewrite_literals(bank, *equation, state.clauses[id].literals)) continue;
        ++rewritten;
        EXPECT_NE(std::find(targets.begin(), targets.end(), id), targets.end()) << id;
      }
    }
    // These lower bounds keep the comparison from passing on runs where almost nothing matched or
    // changed.
    EXPECT_GT(targets_seen, 200u) << "seed " << seed;
    EXPECT_GT(rewritten, 100u) << "seed " << seed;
  }
}

// Forward rewriting asks for the least active demodulator that changes a
// clause; the scan tries every active demodulator in ascending id order.
// Each query is followed down its chain of rewrites, so that terms found
// irreducible by earlier queries are trusted only while no demodulator
// joined since.
TEST(LeastRewritingDemodulator, MatchesTheScanOverActiveDemodulators) {
  for (std::uint64_t seed : {3u, 4u}) {
    TermBank bank;
    testing::RandomClauses factory(bank, bench::batch_shape(), seed);
    std::mt19937_64 rng(seed * 7919);
    std::vector<Clause> sources;
    for (int i = 0; i < 200; ++i) sources.push_back(factory.clause());
    std::vector<Clause> input;
    for (int k = 0; k < 120; ++k) {
      TermId greater = generalised(bank, random_subterm(bank, sources[rng() % sources.size()], rng), rng);
      if (bank.is_variable(greater)) greater = bank.function("g", {greater});
      // The smaller side is V about a quarter of the time and otherwise the constant e or a. A
      // variable smaller side can be absent from the greater side.
      const TermId smaller = rng() % 4 == 0 ? bank.variable("V") : bank.constant(rng() % 2 ? "e" : "a");
      Clause unit;
      unit.literals.push_back({bank.equation(greater, smaller), true});
      input.push_back(unit);
    }
    SaturationConfig config;
    config.timeout = RunTimeout{300, 0};
    SaturationState state(bank, config, std::move(input), std::make_unique<AgeWeightSelector>(0.5));
    std::vector<std::uint64_t> active;
    std::size_t answered = 0;
    for (std::uint64_t unit = 0; unit < state.clauses.size(); ++unit) {
      state.mark_kept(unit);
      state.add_demodulator(unit);
      active.push_back(unit);
      if (rng() % 5 == 0) {
        // The victim may be the unit just added. std::erase keeps the rest of active in ascending
        // id order.
        const std::uint64_t victim = active[rng() % active.size()];
        state.delete_kept(std::span<const std::uint64_t>(&victim, 1));
        std::erase(active, victim);
      }
      for (int q = 0; q < 4; ++q) {
        Clause query = sources[rng() % sources.size()];
        // Each query follows up to 20 rewrites, so later links ask about terms the state has
        // already seen irreducible under fewer demodulators.
        for (int link = 0; link < 20; ++link) {
          std::optional<std::uint64_t> expected;
          std::optional<std::vector<Literal>> rewritten;
          // active is in ascending id order, so the first demodulator that changes the query is
          // the least one.
          for (std::uint64_t d : active) {
            const auto equation = state.demodulator_equation(d);
            if (!equation) continue;
            rewritten = rewrite_literals(bank, *equation, query.literals);
            if (rewritten) {
              expected = d;
              break;
            }
          }
          ASSERT_EQ(state.least_rewriting_demodulator(query), expected)
              << "seed " << seed << " unit " << unit << " query " << format_clause(bank, query);
          if (!expected) break;
          ++answered;
          // The next link queries the rewritten literals. Where no demodulator rewrites them, the
          // chain stops at the break above.
          query.literals = std::move(*rewritten);
        }
      }
    }
    EXPECT_GT(answered, 300u) << "seed " << seed;
  }
}

}  // namespace
}  // namespace kestrimund
