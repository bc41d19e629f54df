// Micro-benchmarks of the logic core on terms of realistic size.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "fol/format.h"
#include "fol/ordering.h"
#include "fol/substitution.h"

using namespace kestrimund;

namespace {

// Random terms over a small signature: f/2, g/1, h/3, constants a b c,
// variables X Y Z U.
struct TermFactory {
  // The bank is held by reference and must outlive the factory; in Pairs both factories write into
  // the one bank that Pairs owns.
  TermBank& bank;
  std::mt19937_64 rng;
  // Filled once by the constructor; the suffix keeps each factory's variable names apart, so a
  // factory with suffix "_c1" draws X_c1, Y_c1, Z_c1 and U_c1 instead of X, Y, Z and U.
  std::vector<TermId> variables;

  TermFactory(TermBank& b, std::uint64_t seed, const char* suffix) : bank(b), rng(seed) {
    for (const char* v : {"X", "Y", "Z", "U"}) variables.push_back(bank.variable(std::string(v) + suffix));
  }

  // Draws k from 0 to 9: 0 to 2 give a leaf (k 0 or 2 a variable, k 1 a constant), 3 to 5 give f,
  // 6 and 7 give g, and 8 and 9 give h. At depth 0 every k gives a leaf, half of them variables,
  // so make(4) nests functions at most four deep.
  TermId make(int depth) {
    std::uniform_int_distribution<int> pick(0, 9);
    int k = pick(rng);
    if (depth == 0 || k < 3) {
      // A second draw picks the variable, so the same seed always replays the same sequence of
      // terms.
      if (k % 2 == 0) return variables[rng() % variables.size()];
      static const char* constants[] = {"a", "b", "c"};
      return bank.constant(constants[rng() % 3]);
    }
    // Arguments in a braced list are evaluated left to right, so the order in which the recursive
    // calls consume the generator is fixed.
    if (k < 6) return bank.function("f", {make(depth - 1), make(depth - 1)});
    if (k < 8) return bank.function("g", {make(depth - 1)});
    return bank.function("h", {make(depth - 1), make(depth - 1), make(depth - 1)});
  }
};

// Holds 1024 pairs whose sides come from two generators, seeded 1 and 2, with different variable
// names, all built in one bank.
struct Pairs {
  TermBank bank;
  std::vector<std::pair<TermId, TermId>> pairs;
  explicit Pairs(std::size_t n) {
    TermFactory left(bank, 1, ""), right(bank, 2, "_c1");
    // The order in which the two make calls are evaluated is unspecified, but each side has its
    // own generator, so the same terms result whichever runs first.
    for (std::size_t i = 0; i < n; ++i) pairs.emplace_back(left.make(4), right.make(4));
  }
};

// Cycles through the pairs with i & 1023, which works because the count is a power of two; a fresh
// Substitution each call keeps bindings from carrying over.
void BM_Unify(benchmark::State& state) {
  Pairs p(1024);
  std::size_t i = 0, unified = 0;
  for (auto _ : state) {
    auto [s, t] = p.pairs[i++ & 1023];
    Substitution sigma;
    unified += unify(p.bank, s, t, sigma);
  }
  // The boolean result of unify is summed, so 300 successes in 1000 iterations gives a share of
  // 0.3.
  state.counters["unified_share"] = static_cast<double>(unified) / static_cast<double>(state.iterations());
  state.counters["unify_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Unify);

void BM_UnifyInstances(benchmark::State& state) {
  // Pairs that always unify: a term against an instance of itself renamed apart.
  TermBank bank;
  TermFactory f(bank, 3, "");
  std::vector<std::pair<TermId, TermId>> pairs;
  // Binds variables named like the factory's own X and Y, replacing X by g(a) and Y by f(Z_2, b)
  // in the copies.
  Substitution inst;
  inst.bind(bank.variable("X"), bank.function("g", {bank.constant("a")}));
  inst.bind(bank.variable("Y"), bank.function("f", {bank.variable("Z_2"), bank.constant("b")}));
  for (int i = 0; i < 1024; ++i) {
    TermId t = f.make(5);
    pairs.emplace_back(t, apply_substitution(bank, t, inst));
  }
  std::size_t i = 0;
  for (auto _ : state) {
    auto [s, t] = pairs[i++ & 1023];
    Substitution sigma;
    benchmark::DoNotOptimize(unify(bank, s, t, sigma));
  }
  state.counters["unify_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_UnifyInstances);

// The first term of each pair serves as the pattern and the second as its instance, with X
// replaced by h(a, V, c) and Z by g(b).
void BM_Match(benchmark::State& state) {
  TermBank bank;
  TermFactory f(bank, 4, "");
  std::vector<std::pair<TermId, TermId>> pairs;
  Substitution inst;
  inst.bind(bank.variable("X"), bank.function("h", {bank.constant("a"), bank.variable("V"), bank.constant("c")}));
  inst.bind(bank.variable("Z"), bank.function("g", {bank.constant("b")}));
  for (int i = 0; i < 1024; ++i) {
    TermId t = f.make(5);
    pairs.emplace_back(t, apply_substitution(bank, t, inst));
  }
  std::size_t i = 0;
  for (auto _ : state) {
    auto [p, t] = pairs[i++ & 1023];
    Substitution sigma;
    benchmark::DoNotOptimize(match_term(bank, p, t, sigma));
  }
  state.counters["match_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Match);

void BM_Compare(benchmark::State& state) {
  Pairs p(1024);
  // One ordering object is built before the loop and reused for every comparison.
  KnuthBendixOrdering kbo;
  std::size_t i = 0;
  for (auto _ : state) {
    auto [s, t] = p.pairs[i++ & 1023];
    benchmark::DoNotOptimize(kbo.compare(p.bank, s, t));
  }
  state.counters["compare_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Compare);

void BM_FormatClause(benchmark::State& state) {
  TermBank bank;
  TermFactory f(bank, 5, "");
  std::vector<Clause> clauses;
  for (int i = 0; i < 256; ++i) {
    Clause c;
    // Clause i gets 3 + i % 6 literals, so clause 5 has 8; literals at k = 0, 3 and 6 are
    // equations, the rest p atoms, and the flag is true for even k.
    for (int k = 0; k < 3 + i % 6; ++k) {
      AtomId a = (k % 3 == 0) ? bank.equation(f.make(3), f.make(3)) : bank.atom("p", {f.make(3), f.make(2)});
      c.literals.push_back({a, k % 2 == 0});
    }
    clauses.push_back(std::move(c));
  }
  // Summing the output lengths lets SetBytesProcessed report the bytes of text formatted per
  // second.
  std::size_t i = 0, bytes = 0;
  for (auto _ : state) {
    std::string text = format_clause(bank, clauses[i++ & 255]);
    bytes += text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["clauses_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FormatClause);

void BM_BuildTerm(benchmark::State& state) {
  TermBank bank;
  TermFactory f(bank, 6, "");
  // The bank is not reset between iterations, so it keeps growing for as long as the benchmark
  // runs.
  for (auto _ : state) benchmark::DoNotOptimize(f.make(5));
  state.counters["terms_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BuildTerm);

}  // namespace

BENCHMARK_MAIN();
