// Saturation throughput on clause sets built in code. The report printed
// first gives given clauses per second, generated clauses per second, the
// time per iteration when 1k, 5k and 20k clauses are processed, and the
// process memory growth per stored literal. Then a small fixed run as a
// Google Benchmark. Usage: bench_saturation [seconds per problem [problem]]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "fol/format.h"
#include "saturation/clause_text_batch.h"
#include "saturation/given_clause_loop.h"
#include "saturation/state.h"
#include "selection/age_weight.h"

namespace kestrimund {
namespace {

using Clock = std::chrono::steady_clock;

// Small builders for the problems below.
struct Builder {
  TermBank& bank;
  TermId var(const char* name) { return bank.variable(name); }
  TermId con(const char* name) { return bank.constant(name); }
  TermId fn(const char* name, std::initializer_list<TermId> args) { return bank.function(name, args); }
  Literal eq(TermId l, TermId r, bool positive = true) { return {bank.equation(l, r), positive}; }
  Literal atom(const std::string& predicate, std::initializer_list<TermId> args, bool positive = true) {
    return {bank.atom(bank.intern(predicate), std::span<const TermId>(args.begin(), args.size())), positive};
  }
  static Clause clause(std::initializer_list<Literal> literals) {
    Clause c;
    c.literals.assign(literals.begin(), literals.end());
    return c;
  }
};

std::vector<Clause> group_problem(TermBank& bank) {
  Builder b{bank};
  const TermId X = b.var("X"), Y = b.var("Y"), Z = b.var("Z"), e = b.con("e"), a = b.con("a"), c = b.con("b");
  auto mult = [&](TermId s, TermId t) { return b.fn("mult", {s, t}); };
  auto inv = [&](TermId s) { return b.fn("inv", {s}); };
  // Commutativity does not follow: the run never ends on its own.
  return {Builder::clause({b.eq(mult(e, X), X)}), Builder::clause({b.eq(mult(inv(X), X), e)}),
          Builder::clause({b.eq(mult(mult(X, Y), Z), mult(X, mult(Y, Z)))}),
          Builder::clause({b.eq(mult(a, c), mult(c, a), false)})};
}

std::vector<Clause> set_theory_problem(TermBank& bank) {
  Builder b{bank};
  const TermId X = b.var("X"), A = b.var("A"), B = b.var("B"), a = b.con("a"), c = b.con("b");
  auto un = [&](TermId s, TermId t) { return b.fn("union", {s, t}); };
  auto in = [&](TermId s, TermId t) { return b.fn("inter", {s, t}); };
  auto co = [&](TermId s) { return b.fn("compl", {s}); };
  auto sk = [&](TermId s, TermId t) { return b.fn("sk", {s, t}); };
  auto mem = [&](TermId s, TermId t, bool pos = true) { return b.atom("member", {s, t}, pos); };
  auto sub = [&](TermId s, TermId t, bool pos = true) { return b.atom("subset", {s, t}, pos); };
  return {
      Builder::clause({mem(X, un(A, B), false), mem(X, A), mem(X, B)}),
      Builder::clause({mem(X, A, false), mem(X, un(A, B))}),
      Builder::clause({mem(X, B, false), mem(X, un(A, B))}),
      Builder::clause({mem(X, in(A, B), false), mem(X, A)}),
      Builder::clause({mem(X, in(A, B), false), mem(X, B)}),
      Builder::clause({mem(X, A, false), mem(X, B, false), mem(X, in(A, B))}),
      Builder::clause({sub(A, B, false), mem(X, A, false), mem(X, B)}),
      Builder::clause({sub(A, B), mem(sk(A, B), A)}),
      Builder::clause({sub(A, B), mem(sk(A, B), B, false)}),
      Builder::clause({mem(X, co(A), false), mem(X, A, false)}),
      Builder::clause({mem(X, co(A)), mem(X, A)}),
      // Not a theorem: the run goes on until a limit.
      Builder::clause({sub(un(a, c), in(a, c), false)}),
  };
}

std::vector<Clause> pigeonhole_problem(TermBank& bank, int holes) {
  Builder b{bank};
  auto p = [&](int pigeon, int hole, bool positive) {
    return b.atom("p" + std::to_string(pigeon) + "_" + std::to_string(hole), {}, positive);
  };
  std::vector<Clause> out;
  for (int i = 0; i <= holes; ++i) {
    Clause c;
    for (int j = 0; j < holes; ++j) c.literals.push_back(p(i, j, true));
    out.push_back(c);
  }
  for (int j = 0; j < holes; ++j) {
    for (int i = 0; i <= holes; ++i) {
      for (int k = i + 1; k <= holes; ++k) out.push_back(Builder::clause({p(i, j, false), p(k, j, false)}));
    }
  }
  return out;
}

// Reachability in a fixed pseudo-random graph: many small conclusions, most of
// them kept, so the processed set grows to tens of thousands of clauses and
// the cost of an iteration against the size of that set shows.
std::vector<Clause> reachability_problem(TermBank& bank) {
  Builder b{bank};
  const TermId X = b.var("X"), Y = b.var("Y"), Z = b.var("Z");
  auto edge = [&](TermId s, TermId t, bool pos = true) { return b.atom("edge", {s, t}, pos); };
  auto path = [&](TermId s, TermId t, bool pos = true) { return b.atom("path", {s, t}, pos); };
  const int nodes = 160;
  std::vector<TermId> node;
  for (int i = 0; i < nodes; ++i) node.push_back(b.con(("n" + std::to_string(i)).c_str()));
  std::vector<Clause> out;
  std::uint64_t seed = 42;
  for (int i = 0; i < nodes; ++i) {
    out.push_back(Builder::clause({edge(node[i], node[(i + 1) % nodes])}));
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    out.push_back(Builder::clause({edge(node[i], node[(seed >> 33) % nodes])}));
  }
  out.push_back(Builder::clause({edge(X, Y, false), path(X, Y)}));
  out.push_back(Builder::clause({path(X, Y, false), edge(Y, Z, false), path(X, Z)}));
  // Not reachable: the run ends saturated or at a limit.
  out.push_back(Builder::clause({path(node[0], b.con("nowhere"), false)}));
  return out;
}

double thread_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

std::uint64_t resident_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
  }
  return 0;
}

// The age-weight selector, watching the run: the time and processed count
// at every selection, and the memory at the last one.
class ProbeSelector final : public ClauseSelector {
 public:
  struct Sample {
    std::size_t processed;
    Clock::time_point time;
    double cpu_seconds;  // of this thread: other load on the machine does not count
  };

  std::optional<std::uint64_t> select(const TermBank& bank, std::deque<std::uint64_t>& queue,
                                      const std::vector<Clause>& clauses) override {
    sample(clauses);
    return inner.select(bank, queue, clauses);
  }
  std::optional<std::uint64_t> select_from_queue(const TermBank& bank, ClauseQueue& queue,
                                                 const std::vector<Clause>& clauses) override {
    sample(clauses);
    return inner.select_from_queue(bank, queue, clauses);
  }
  std::string name() const override { return inner.name(); }
  void reset() override { inner.reset(); }
  std::optional<SelectorStats> stats() const override { return inner.stats(); }

  void sample(const std::vector<Clause>& clauses) {
    samples.push_back(Sample{state->processed_count(), Clock::now(), thread_cpu_seconds()});
    if ((samples.size() & 255) == 0 || samples.size() < 256) {
      last_rss = resident_bytes();
      std::uint64_t literals = 0;
      for (const Clause& c : clauses) literals += c.literals.size();
      last_literals = literals;
    }
  }

  AgeWeightSelector inner{0.5};
  const SaturationState* state = nullptr;
  std::vector<Sample> samples;
  std::uint64_t last_rss = 0;
  std::uint64_t last_literals = 0;
};

// What converting the outcome costs, per million clauses and as a share of
// the run: the clause texts (all of them formatted again, as at the end of
// a run whose texts were all still missing, batch and one at a time) and
// the trace JSON.
void report_conversion(const TermBank& bank, const SaturationOutcome& outcome, double run_seconds) {
  const std::vector<Clause>& clauses = outcome.result.clauses();
  if (clauses.empty()) return;
  const auto seconds_since = [](Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  Clock::time_point start = Clock::now();
  std::deque<std::string> texts(clauses.size());
  format_missing_texts(bank, clauses, texts);
  const double batch = seconds_since(start);
  start = Clock::now();
  std::size_t bytes = 0;
  for (const Clause& clause : clauses) bytes += format_clause(bank, clause).size();
  const double one_by_one = seconds_since(start);
  start = Clock::now();
  const std::size_t json_bytes = outcome.trace.serialize().size();
  const double json = seconds_since(start);
  const double per_million = 1e6 / double(clauses.size());
  std::printf("  outcome conversion per million clauses: texts %.2f s (one at a time %.2f s), trace JSON %.2f s;"
              " %.0f%% of the run (%zu clauses, %.0f text bytes each, %.1f MB of JSON)\n",
              batch * per_million, one_by_one * per_million, json * per_million, 100 * (batch + json) / run_seconds,
              clauses.size(), double(bytes) / double(clauses.size()), double(json_bytes) / 1e6);
}

void report(const char* name, std::vector<Clause> (*make)(TermBank&), std::uint8_t selection, double seconds,
            std::uint64_t fixed_iterations) {
  TermBank bank;
  std::vector<Clause> input = make(bank);
  SaturationConfig config;
  config.timeout = RunTimeout{static_cast<std::uint64_t>(seconds), 0};
  if (fixed_iterations > 0) config.max_iterations = fixed_iterations;
  const std::clock_t cpu_before = std::clock();
  config.literal_selection = literal_selection_from_code(selection);
  config.enable_profiling = true;
  const std::uint64_t rss_before = resident_bytes();
  auto probe = std::make_unique<ProbeSelector>();
  ProbeSelector* watch = probe.get();
  SaturationState state(bank, config, std::move(input), std::move(probe));
  watch->state = &state;
  const SaturationOutcome outcome = run_saturation_loop(state);
  const SaturationProfile& profile = *outcome.profile;
  const double total = std::chrono::duration<double>(profile.total_time).count();
  const double cpu_seconds = double(std::clock() - cpu_before) / CLOCKS_PER_SEC;
  std::printf("%s (sel%u): %s after %llu iterations, %zu clauses, %.1f s\n", name, selection == 0 ? 0u : 19u + selection,
              std::string(outcome.result.status()).c_str(), static_cast<unsigned long long>(profile.iterations),
              outcome.result.clauses().size(), total);
  std::printf("  cpu time %.3f s\n", cpu_seconds);
  std::printf("  given clauses/s %.0f, generated clauses/s %.0f (generated %llu, forward rewrites %llu)\n",
              profile.iterations / total, profile.clauses_generated / total,
              static_cast<unsigned long long>(profile.clauses_generated),
              static_cast<unsigned long long>(profile.demodulation_count));
  const auto seconds_of = [](std::chrono::nanoseconds d) { return std::chrono::duration<double>(d).count(); };
  std::printf("  phases (s): forward %.2f [demod %.2f, subsumption %.2f, backward subsumption %.2f, backward demod %.2f],"
              " select %.2f, generate %.2f, admit %.2f\n",
              seconds_of(profile.forward_simplify_time), seconds_of(profile.forward_demod_time),
              seconds_of(profile.forward_subsumption_time), seconds_of(profile.backward_subsumption_time),
              seconds_of(profile.backward_demod_time), seconds_of(profile.select_given_time),
              seconds_of(profile.generate_inferences_time), seconds_of(profile.add_inferences_time));
  double first_point = 0;
  for (std::size_t target : {1000u, 5000u, 20000u}) {
    const auto& s = watch->samples;
    std::size_t k = 0;
    while (k < s.size() && s[k].processed < target) ++k;
    const std::size_t window = 500;
    if (k + 1 >= s.size()) {
      std::printf("  %5zu processed: not reached\n", target);
      continue;
    }
    const std::size_t end = std::min(s.size() - 1, k + window);
    const double per_iteration = (s[end].cpu_seconds - s[k].cpu_seconds) * 1e6 / double(end - k);
    if (target == 1000) first_point = per_iteration;
    std::printf("  %5zu processed: %.1f us CPU per iteration", target, per_iteration);
    if (first_point > 0 && target != 1000) std::printf(" (x%.2f of the 1k point)", per_iteration / first_point);
    std::printf("\n");
  }
  report_conversion(bank, outcome, total);
  if (watch->last_literals > 0 && watch->last_rss > rss_before) {
    std::printf("  process growth per stored literal: %.0f bytes (%llu literals)\n",
                double(watch->last_rss - rss_before) / double(watch->last_literals),
                static_cast<unsigned long long>(watch->last_literals));
  }
}

std::vector<Clause> pigeonhole_9(TermBank& bank) { return pigeonhole_problem(bank, 8); }

// Runs one report in a child process of its own, so that its memory growth
// is measured from a fresh heap rather than one an earlier report left
// behind. Without fork the report runs here.
template <typename Run>
void in_child_process(Run&& run) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    run();
    std::fflush(stdout);
    std::_Exit(0);
  }
  if (pid < 0) {
    run();
    return;
  }
  int status = 0;
  waitpid(pid, &status, 0);
}

void BM_SaturateGroup200(benchmark::State& bench_state) {
  for (auto _ : bench_state) {
    TermBank bank;
    SaturationConfig config;
    config.timeout = RunTimeout{300, 0};
    config.max_iterations = 200;
    config.literal_selection = LiteralSelection::Maximal;
    SaturationState state(bank, config, group_problem(bank), std::make_unique<AgeWeightSelector>(0.5));
    benchmark::DoNotOptimize(run_saturation_loop(state));
  }
}
BENCHMARK(BM_SaturateGroup200)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrimund

int main(int argc, char** argv) {
  double seconds = 30;
  if (argc > 1 && argv[1][0] != '-') {
    seconds = std::atof(argv[1]);
    --argc;
    ++argv;
  }
  // An optional second word picks the problems whose name contains it.
  std::string only;
  if (argc > 1 && argv[1][0] != '-') {
    only = argv[1];
    --argc;
    ++argv;
  }
  // --iterations=N stops every report run after N iterations, so that CPU
  // times compare the same work on a loaded machine.
  std::uint64_t fixed_iterations = 0;
  if (argc > 1 && std::string(argv[1]).rfind("--iterations=", 0) == 0) {
    fixed_iterations = std::strtoull(argv[1] + 13, nullptr, 10);
    --argc;
    ++argv;
  }
  using namespace kestrimund;
  const auto wanted = [&](const char* name) { return only.empty() || std::string(name).find(only) != std::string::npos; };
  const auto run = [&](const char* name, std::vector<Clause> (*make)(TermBank&), std::uint8_t selection) {
    in_child_process([&] { report(name, make, selection, seconds, fixed_iterations); });
  };
  if (wanted("group")) {
    run("group axioms, false goal", group_problem, 1);
    run("group axioms, false goal", group_problem, 0);
  }
  if (wanted("set theory")) run("set theory fragment, false goal", set_theory_problem, 1);
  if (wanted("pigeonhole")) run("pigeonhole 9 into 8", pigeonhole_9, 0);
  if (wanted("reachability")) run("reachability in a 160-node graph", reachability_problem, 3);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
