// Throughput of the inference rules and demodulation on clauses of the size
// the given-clause loop meets: 3 to 8 literals over nested terms, renamed
// apart as the loop's clauses would be after a few generations.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fol/ordering.h"
#include "inference/demodulation.h"
#include "inference/equality_factoring.h"
#include "inference/equality_resolution.h"
#include "inference/factoring.h"
#include "inference/resolution.h"
#include "inference/superposition.h"
#include "selection/literal_selector.h"

using namespace kestrimund;

namespace {

// Random clauses over f/2, g/1, h/3, constants a b c, variables X Y Z U and
// predicates p/1, q/2, r/3 and equality (about a third of the literals).
struct ClauseFactory {
  // The factory holds the bank by reference; Workload passes its own bank, which outlives the
  // factory.
  TermBank& bank;
  std::mt19937_64 rng;

  // Uniform in 0 to n-1.
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

  // k below 4 gives a leaf drawn from four variables and three constants; k from 4 to 6 gives f, 7
  // and 8 give g, and 9 gives h, so h appears in one draw in ten.
  TermId term(int depth) {
    int k = below(10);
    if (depth == 0 || k < 4) {
      static const char* leaves[] = {"X", "Y", "Z", "U", "a", "b", "c"};
      const char* leaf = leaves[below(7)];
      // A leaf starting with an upper-case letter is made a variable, following the TPTP naming
      // rule.
      return leaf[0] >= 'A' && leaf[0] <= 'Z' ? bank.variable(leaf) : bank.constant(leaf);
    }
    if (k < 7) return bank.function("f", {term(depth - 1), term(depth - 1)});
    if (k < 9) return bank.function("g", {term(depth - 1)});
    return bank.function("h", {term(depth - 1), term(depth - 1), term(depth - 1)});
  }

  // The polarity is drawn first, even when the case turns out to be an equation, which uses its
  // own draw instead: positive when below(3) is not 0, so two times in three.
  Literal literal() {
    bool positive = below(2) == 0;
    switch (below(6)) {
      case 0: return {bank.atom("p", {term(3)}), positive};
      case 1: return {bank.atom("q", {term(2), term(3)}), positive};
      case 2: return {bank.atom("r", {term(2), term(1), term(2)}), positive};
      // Cases 3 to 5 all land here, so three of the six draws give an equation.
      default: return {bank.equation(term(3), term(2)), below(3) != 0};
    }
  }

  Clause clause() {
    Clause c;
    // 3 + below(6) gives 3 to 8 literals.
    int size = 3 + below(6);
    for (int k = 0; k < size; ++k) c.literals.push_back(literal());
    return c;
  }
};

// The fixed seed 42 gives every Workload the same 64 clauses and 64 units whatever the selection
// code, so benchmarks differ only in the rule and the selector.
struct Workload {
  TermBank bank;
  std::vector<Clause> clauses;
  std::vector<Clause> units;  // positive unit equations
  std::unique_ptr<LiteralSelector> selector;

  explicit Workload(std::uint8_t selection) : selector(make_literal_selector(literal_selection_from_code(selection))) {
    ClauseFactory factory{bank, std::mt19937_64(42)};
    for (int k = 0; k < 64; ++k) clauses.push_back(factory.clause());
    for (int k = 0; k < 64; ++k) {
      Clause unit;
      // Each unit equates a depth-3 term with a depth-1 term and is always positive.
      unit.literals.push_back({bank.equation(factory.term(3), factory.term(1)), true});
      units.push_back(unit);
    }
  }
};

// conclusions_per_call is the average; for example 5000 conclusions over 1000 calls gives 5.
void report(benchmark::State& state, std::size_t conclusions, const char* calls_name) {
  state.counters["conclusions_per_s"] =
      benchmark::Counter(static_cast<double>(conclusions), benchmark::Counter::kIsRate);
  state.counters[calls_name] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["conclusions_per_call"] =
      static_cast<double>(conclusions) / static_cast<double>(state.iterations());
}

// Binary rules run over every ordered pair of the workload, self pairs
// included, as the loop runs them between the given and the processed
// clauses.
template <typename Rule>
void run_pairs(benchmark::State& state, Rule rule) {
  Workload w(static_cast<std::uint8_t>(state.range(0)));
  const std::size_t n = w.clauses.size();
  std::size_t k = 0, conclusions = 0;
  for (auto _ : state) {
    // i runs fastest and j advances every 64 steps, so 4096 iterations visit each ordered pair
    // once: k = 64 gives i = 0 and j = 1, and k = 65 gives i = 1 and j = 1.
    std::size_t i = k % n, j = (k / n) % n;
    ++k;
    // The clause indices are passed along with the clauses to the rule.
    auto result = rule(w, w.clauses[i], w.clauses[j], i, j);
    conclusions += result.size();
    benchmark::DoNotOptimize(result);
  }
  report(state, conclusions, "pairs_per_s");
}

template <typename Rule>
void run_single(benchmark::State& state, Rule rule) {
  Workload w(static_cast<std::uint8_t>(state.range(0)));
  const std::size_t n = w.clauses.size();
  std::size_t k = 0, conclusions = 0;
  for (auto _ : state) {
    // Cycles through the 64 clauses one call at a time.
    std::size_t i = k++ % n;
    auto result = rule(w, w.clauses[i], i);
    conclusions += result.size();
    benchmark::DoNotOptimize(result);
  }
  report(state, conclusions, "clauses_per_s");
}

void BM_Resolution(benchmark::State& state) {
  run_pairs(state, [](Workload& w, const Clause& a, const Clause& b, std::uint64_t i, std::uint64_t j) {
    // This overload takes the selector itself, so literal selection happens inside every call and
    // is timed.
    return resolution(w.bank, a, b, i, j, *w.selector);
  });
}

void BM_Superposition(benchmark::State& state) {
  run_pairs(state, [](Workload& w, const Clause& a, const Clause& b, std::uint64_t i, std::uint64_t j) {
    return superposition(w.bank, a, b, i, j, *w.selector);
  });
}

// As the loop can run them: the given clause's selection made once, the
// processed clauses' selections kept.
template <typename Rule>
void run_preselected_pairs(benchmark::State& state, Rule rule) {
  // Literal selection 0 is not registered for the preselected benchmarks.
  Workload w(static_cast<std::uint8_t>(state.range(0)));
  const std::size_t n = w.clauses.size();
  std::vector<SelectedLiterals> selections;
  // Selections are computed once before the loop, at the same index as their clauses, so the timed
  // calls exclude them.
  for (const Clause& c : w.clauses) selections.push_back(w.selector->select(w.bank, c));
  std::size_t k = 0, conclusions = 0;
  for (auto _ : state) {
    std::size_t i = k % n, j = (k / n) % n;
    ++k;
    auto result = rule(w, w.clauses[i], w.clauses[j], i, j, selections[i], selections[j]);
    conclusions += result.size();
    benchmark::DoNotOptimize(result);
  }
  report(state, conclusions, "pairs_per_s");
}

void BM_ResolutionPreselected(benchmark::State& state) {
  run_preselected_pairs(state, [](Workload& w, const Clause& a, const Clause& b, std::uint64_t i, std::uint64_t j,
                                  const SelectedLiterals& sa, const SelectedLiterals& sb) {
    return resolution(w.bank, a, b, i, j, sa, sb);
  });
}

void BM_SuperpositionPreselected(benchmark::State& state) {
  run_preselected_pairs(state, [](Workload& w, const Clause& a, const Clause& b, std::uint64_t i, std::uint64_t j,
                                  const SelectedLiterals& sa, const SelectedLiterals& sb) {
    return superposition(w.bank, a, b, i, j, sa, sb);
  });
}

void BM_Factoring(benchmark::State& state) {
  run_single(state, [](Workload& w, const Clause& c, std::uint64_t i) { return factoring(w.bank, c, i, *w.selector); });
}

void BM_EqualityResolution(benchmark::State& state) {
  run_single(state,
             [](Workload& w, const Clause& c, std::uint64_t i) { return equality_resolution(w.bank, c, i, *w.selector); });
}

void BM_EqualityFactoring(benchmark::State& state) {
  run_single(state,
             [](Workload& w, const Clause& c, std::uint64_t i) { return equality_factoring(w.bank, c, i, *w.selector); });
}

// Every unit against every clause, as backward demodulation does.
void BM_Demodulation(benchmark::State& state) {
  // n is taken from the clauses but also indexes units, which works because both vectors hold 64
  // entries.
  Workload w(0);
  const std::size_t n = w.clauses.size();
  std::size_t k = 0, conclusions = 0;
  for (auto _ : state) {
    // Every unit meets every clause once per 4096 iterations, units varying fastest.
    std::size_t u = k % n, t = (k / n) % n;
    ++k;
    auto result = demodulate(w.bank, w.units[u], w.clauses[t], u, t);
    conclusions += result.size();
    benchmark::DoNotOptimize(result);
  }
  report(state, conclusions, "pairs_per_s");
}

}  // namespace

// Argument: literal selection code (0 sel0, 1 sel20, 3 sel22).
BENCHMARK(BM_Resolution)->Arg(0)->Arg(1)->Arg(3);
BENCHMARK(BM_Superposition)->Arg(0)->Arg(1)->Arg(3);
BENCHMARK(BM_ResolutionPreselected)->Arg(1)->Arg(3);
BENCHMARK(BM_SuperpositionPreselected)->Arg(1)->Arg(3);
BENCHMARK(BM_Factoring)->Arg(0)->Arg(1);
BENCHMARK(BM_EqualityResolution)->Arg(0)->Arg(3);
BENCHMARK(BM_EqualityFactoring)->Arg(0)->Arg(1);
BENCHMARK(BM_Demodulation);

// Supplies main, which parses the benchmark flags and runs every registered benchmark.
BENCHMARK_MAIN();
