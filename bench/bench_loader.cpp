// Problem loading throughput: a generated cnf problem of 50,000 clauses and
// a fof problem of 5,000 formulas, reported as bytes per second; and one
// formula under 8,000 existential quantifiers, loaded whole, and renamed apart
// and skolemised alone (each step handles them all in one pass).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "parser/cnf_context.h"
#include "parser/rename_apart.h"
#include "parser/skolemize.h"
#include "parser/tptp.h"
#include "parser/tptp_grammar.h"

using namespace kestrimund;

namespace {

// Generates problem text from a seeded generator, so a given seed always yields the same text.
struct TextMaker {
  std::mt19937_64 rng;
  explicit TextMaker(std::uint64_t seed) : rng(seed) {}

  // Returns a value in 0 to n-1; n must not be zero.
  std::size_t pick(std::size_t n) { return static_cast<std::size_t>(rng() % n); }

  // k below 4 gives a leaf: a variable for even k when variables are allowed, otherwise a constant
  // made of a letter and a number below 20, such as "b7". k from 4 to 6 gives a binary f0 to f7,
  // and k from 7 to 9 gives a unary g0 to g7, for example "f3(X,g5(a12))".
  std::string term(int depth, bool variables = true) {
    std::size_t k = pick(10);
    if (depth == 0 || k < 4) {
      if (variables && k % 2 == 0) return std::string(1, "XYZU"[pick(4)]);
      return std::string(1, "abc"[pick(3)]) + std::to_string(pick(20));
    }
    if (k < 7) return "f" + std::to_string(pick(8)) + "(" + term(depth - 1, variables) + "," + term(depth - 1, variables) + ")";
    return "g" + std::to_string(pick(8)) + "(" + term(depth - 1, variables) + ")";
  }

  // One call in three returns an equation; the others return a binary atom p0 to p29. Both sides
  // use terms of depth 2.
  std::string atom(bool variables = true) {
    if (pick(3) == 0) return term(2, variables) + " = " + term(2, variables);
    return "p" + std::to_string(pick(30)) + "(" + term(2, variables) + "," + term(2, variables) + ")";
  }

  // Each clause is an axiom of 1 to 4 literals, each negated with even odds; the variables stay
  // free, as cnf allows.
  std::string cnf_problem(int clauses) {
    std::string text = "% generated cnf problem\n";
    for (int i = 0; i < clauses; ++i) {
      text += "cnf(c" + std::to_string(i) + ", axiom,\n    ";
      std::size_t literals = 1 + pick(4);
      for (std::size_t j = 0; j < literals; ++j) {
        if (j > 0) text += " | ";
        if (pick(2) == 0) text += "~ ";
        text += atom();
      }
      text += ").\n";
    }
    return text;
  }

  // k below 2, or depth 0, gives a literal negated one time in three. k of 2 or 3 wraps a
  // quantifier, either ! over X and Y or ? over Z. Any other k joins two subformulas: above depth
  // 2 only &, | and => are drawn, and from depth 2 down all five connectives are.
  std::string formula(int depth) {
    std::size_t k = pick(10);
    if (depth == 0 || k < 2) return (pick(3) == 0 ? "~ " : "") + atom(true);
    static const char* connectives[] = {" & ", " | ", " => ", " <=> ", " <~> "};
    if (k < 4) return std::string(pick(2) ? "! [X,Y] : " : "? [Z] : ") + "(" + formula(depth - 1) + ")";
    // Equivalences only near the leaves, as in real axiom sets.
    const char* c = connectives[depth > 2 ? pick(3) : pick(5)];
    return "(" + formula(depth - 1) + c + formula(depth - 1) + ")";
  }

  // The outer ! over X, Y, Z and U binds every variable that atom can produce, and only the last
  // formula is the conjecture.
  std::string fof_problem(int formulas) {
    std::string text = "% generated fof problem\n";
    for (int i = 0; i < formulas; ++i) {
      text += "fof(f" + std::to_string(i) + ", " + (i + 1 == formulas ? "conjecture" : "axiom") + ",\n    ! [X,Y,Z,U] : " +
              formula(4) + ").\n";
    }
    return text;
  }
};

// A fresh bank each iteration makes every load start empty, so each one does the same work; after
// SkipWithError the function must return to leave the loop.
void run(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    TermBank bank;
    auto clauses = load_problem(bank, text, {}, std::nullopt);
    if (!clauses.ok()) {
      state.SkipWithError(clauses.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(clauses.value().data());
    state.counters["clauses"] = static_cast<double>(clauses.value().size());
  }
  // Bytes are iterations times the text length, so the reported rate is input bytes read per
  // second.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}

void BM_LoadCnf50k(benchmark::State& state) {
  // Being static, the text is generated once, on the first call and before the timed loop, and
  // then reused by later runs of the benchmark.
  static const std::string text = TextMaker(1).cnf_problem(50000);
  run(state, text);
}

void BM_LoadFof5k(benchmark::State& state) {
  static const std::string text = TextMaker(2).fof_problem(5000);
  run(state, text);
}

// ?[X0,...,X{n-1}]: p(X0,...,X{n-1})
std::string many_existentials(int variables) {
  std::string list;
  for (int i = 0; i < variables; ++i) list += (i > 0 ? ",X" : "X") + std::to_string(i);
  return "?[" + list + "]: p(" + list + ")";
}

void BM_LoadManyExistentials8k(benchmark::State& state) {
  static const std::string text = "fof(wide, axiom, " + many_existentials(8000) + ").\n";
  run(state, text);
}

// One step of clause-form conversion alone, on the formula as read; reading
// and dropping the bank are not timed.
template <typename Step>
void run_step(benchmark::State& state, const std::string& text, Step step) {
  for (auto _ : state) {
    state.PauseTiming();
    auto bank = std::make_unique<TermBank>();
    std::string_view in = text;
    std::optional<Formula> formula = TptpGrammar(*bank).binary_formula(in);
    // binary_formula advances the view past what it reads, so text left over means the formula was
    // not read whole.
    if (!formula || !in.empty()) {
      state.SkipWithError("the formula does not read");
      return;
    }
    state.ResumeTiming();
    Formula result = step(*bank, std::move(*formula));
    benchmark::DoNotOptimize(&result);
    state.PauseTiming();
    // Destroying the bank here, while paused, keeps the cost of freeing terms built with 8000
    // variables out of the timing.
    bank.reset();
    state.ResumeTiming();
  }
}

void BM_RenameApartManyExistentials8k(benchmark::State& state) {
  static const std::string text = many_existentials(8000);
  run_step(state, text, [](TermBank& bank, Formula formula) { return rename_apart(bank, std::move(formula)); });
}

// The formula as read is in negation normal form and its names are apart.
void BM_SkolemizeManyExistentials8k(benchmark::State& state) {
  static const std::string text = many_existentials(8000);
  run_step(state, text, [](TermBank& bank, Formula formula) {
    // New FreshSymbols each iteration, so the symbols it hands out start over on every run.
    FreshSymbols symbols;
    CnfContext context{bank, symbols, std::nullopt, ClauseRole::Axiom, {}};
    return skolemize(context, std::move(formula));
  });
}

}  // namespace

BENCHMARK(BM_LoadCnf50k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFof5k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadManyExistentials8k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenameApartManyExistentials8k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkolemizeManyExistentials8k)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
