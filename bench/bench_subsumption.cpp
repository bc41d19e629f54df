// Forward and backward subsumption against indexes of 1k, 5k and 20k random
// clauses (3 to 8 literals, nested terms over a small signature). The time
// per check at the three sizes shows how the cost grows with the index.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "fol/format.h"
#include "fol/substitution.h"
#include "saturation/subsumption.h"

using namespace kestrimund;

namespace {

// Predicates p/1, q/2, r/1, s/2, t/3 and equality; functions f/1, g/2, h/3;
// constants a, b, c; variables X, Y, Z, U.
struct ClauseFactory {
  TermBank& bank;
  std::mt19937_64 rng;

  ClauseFactory(TermBank& b, std::uint64_t seed) : bank(b), rng(seed) {}

  std::size_t below(std::size_t n) { return static_cast<std::size_t>(rng() % n); }

  TermId term(int depth) {
    std::size_t k = below(10);
    if (depth == 0 || k < 4) {
      static const char* kVariables[] = {"X", "Y", "Z", "U"};
      static const char* kConstants[] = {"a", "b", "c"};
      return k % 2 == 0 ? bank.variable(kVariables[below(4)]) : bank.constant(kConstants[below(3)]);
    }
    if (k < 7) return bank.function("f", {term(depth - 1)});
    if (k < 9) return bank.function("g", {term(depth - 1), term(depth - 1)});
    return bank.function("h", {term(depth - 1), term(depth - 1), term(depth - 1)});
  }

  Literal literal() {
    bool polarity = below(3) != 0;
    switch (below(6)) {
      case 0:
        return {bank.atom("p", {term(3)}), polarity};
      case 1:
        return {bank.atom("q", {term(3), term(2)}), polarity};
      case 2:
        return {bank.atom("r", {term(3)}), polarity};
      case 3:
        return {bank.atom("s", {term(2), term(3)}), polarity};
      case 4:
        return {bank.atom("t", {term(2), term(2), term(2)}), polarity};
      default:
        return {bank.equation(term(3), term(3)), polarity};
    }
  }

  Clause clause(std::size_t min_length, std::size_t max_length) {
    Clause c;
    std::size_t length = min_length + below(max_length - min_length + 1);
    for (std::size_t i = 0; i < length; ++i) c.literals.push_back(literal());
    return c;
  }

  // Every variable renamed (X -> X_v), or bound to a random ground-ish term.
  Clause substituted(const Clause& c, bool rename) {
    Substitution sigma;
    for (const char* v : {"X", "Y", "Z", "U"}) {
      TermId variable = bank.variable(v);
      sigma.bind(variable, rename ? bank.variable(std::string(v) + "_v") : term(1));
    }
    Clause out = c;
    for (Literal& l : out.literals) l = apply_substitution(bank, l, sigma);
    return out;
  }
};

struct Fixture {
  TermBank bank;
  SubsumptionChecker checker;
  std::vector<std::uint64_t> indexed;

  explicit Fixture(std::size_t size) {
    ClauseFactory factory(bank, 42);
    for (std::size_t i = 0; i < size; ++i) {
      checker.store(factory.clause(3, 8));
      checker.add_clause(bank, i);
      indexed.push_back(i);
    }
  }
};

struct Query {
  Clause clause;
  std::string text;
};

// kind 0: fresh random clauses (mostly not redundant: every stage runs);
// kind 1: a mix of identical copies, variants, instances with one more
// literal, and fresh clauses.
std::vector<Query> forward_queries(Fixture& f, int kind) {
  ClauseFactory factory(f.bank, 7 + kind);
  std::vector<Query> queries;
  for (std::size_t i = 0; i < 512; ++i) {
    Clause c;
    std::size_t mode = kind == 0 ? 3 : i % 4;
    const Clause& base = f.checker.stored(factory.below(f.checker.stored_count()));
    if (mode == 0) {
      c = base;
    } else if (mode == 1) {
      c = factory.substituted(base, true);
    } else if (mode == 2) {
      c = factory.substituted(base, false);
      c.literals.push_back(factory.literal());
    } else {
      c = factory.clause(3, 8);
    }
    queries.push_back({c, format_clause(f.bank, c)});
  }
  return queries;
}

void forward(benchmark::State& state, int kind) {
  Fixture f(static_cast<std::size_t>(state.range(0)));
  std::vector<Query> queries = forward_queries(f, kind);
  std::size_t i = 0, redundant = 0;
  for (auto _ : state) {
    const Query& q = queries[i++ % queries.size()];
    redundant += f.checker.is_redundant(f.bank, q.clause, q.text).first;
  }
  state.counters["redundant_share"] = static_cast<double>(redundant) / static_cast<double>(state.iterations());
}

void BM_ForwardFresh(benchmark::State& state) { forward(state, 0); }
void BM_ForwardMixed(benchmark::State& state) { forward(state, 1); }

// Backward: a new clause (a generalisation of an indexed one, 2 to 4
// literals, or a fresh 2-to-3-literal clause) against every indexed clause,
// as the loop asks it of all processed and unprocessed clauses.
void BM_Backward(benchmark::State& state) {
  Fixture f(static_cast<std::size_t>(state.range(0)));
  ClauseFactory factory(f.bank, 99);
  std::vector<std::uint64_t> subsumers;
  for (std::size_t i = 0; i < 256; ++i) {
    Clause c;
    if (i % 2 == 0) {
      c = factory.clause(2, 3);
    } else {
      const Clause& base = f.checker.stored(factory.below(f.checker.stored_count()));
      std::size_t length = std::min<std::size_t>(base.literals.size(), 2 + factory.below(3));
      c.literals.assign(base.literals.begin(), base.literals.begin() + static_cast<std::ptrdiff_t>(length));
      c = factory.substituted(c, true);
    }
    f.checker.store(c);
    subsumers.push_back(f.checker.stored_count() - 1);
  }
  std::size_t i = 0, found = 0;
  for (auto _ : state) {
    found += f.checker.find_subsumed(f.bank, subsumers[i++ % subsumers.size()], f.indexed).size();
  }
  state.counters["subsumed_per_check"] = static_cast<double>(found) / static_cast<double>(state.iterations());
  // Seconds per candidate, shown by the rate-inverting counter.
  state.counters["time_per_candidate"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(f.indexed.size()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Storing and indexing one clause (its text computed by the index).
void BM_Index(benchmark::State& state) {
  TermBank bank;
  ClauseFactory factory(bank, 5);
  std::vector<Clause> clauses;
  for (int i = 0; i < state.range(0); ++i) clauses.push_back(factory.clause(3, 8));
  for (auto _ : state) {
    SubsumptionChecker checker;
    for (std::size_t i = 0; i < clauses.size(); ++i) {
      checker.store(clauses[i]);
      checker.add_clause(bank, i);
    }
    benchmark::DoNotOptimize(checker.indexed_count());
  }
  state.counters["time_per_clause"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(state.range(0)),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_ForwardFresh)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ForwardMixed)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Backward)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Index)->Arg(20000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
