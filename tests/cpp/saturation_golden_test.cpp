// Pins the observable results of whole runs: the trace JSON and the texts of
// the result's steps, hashed, for several problems under every literal
// selection. Speed work on the loop, its indexes and the term bank must keep
// every hash: a changed hash means a changed run, which researchers comparing
// traces across versions would see.
//
// Beside the hash of each run, golden/saturation_iterations.txt holds one
// line per iteration with hashes of its simplifications, its given clause,
// its generating inferences and the texts of the clauses it stored, so that
// a changed run names the first iteration and record that changed and shows
// them as they are now. KESTRIMUND_WRITE_GOLDEN=1 rewrites that file (only
// for a change of behaviour that is meant).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fol/format.h"
#include "saturation/given_clause_loop.h"
#include "saturation/state.h"
#include "selection/age_weight.h"
#include "random_clauses.h"
#include "term_builder.h"

namespace kestrimund {
namespace {

std::uint64_t fnv64(std::uint64_t h, std::string_view bytes) {
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return h;
}

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ULL;

std::vector<Clause> parse_all(TermBank& bank, const std::vector<std::string>& texts) {
  std::vector<Clause> out;
  for (const std::string& text : texts) out.push_back(testing::clause(bank, text));
  return out;
}

std::vector<Clause> group_theory(TermBank& bank) {
  return parse_all(bank, {"mult(e,X) = X", "mult(inv(X),X) = e", "mult(mult(X,Y),Z) = mult(X,mult(Y,Z))",
                          "~mult(a,b) = mult(b,a)"});
}

std::vector<Clause> set_theory(TermBank& bank) {
  return parse_all(bank, {
                             "~member(X,union(A,B)) | member(X,A) | member(X,B)",
                             "~member(X,A) | member(X,union(A,B))",
                             "~member(X,B) | member(X,union(A,B))",
                             "~member(X,inter(A,B)) | member(X,A)",
                             "~member(X,inter(A,B)) | member(X,B)",
                             "~member(X,A) | ~member(X,B) | member(X,inter(A,B))",
                             "~subset(A,B) | ~member(X,A) | member(X,B)",
                             "subset(A,B) | member(sk(A,B),A)",
                             "subset(A,B) | ~member(sk(A,B),B)",
                             "~member(X,compl(A)) | ~member(X,A)",
                             "member(X,compl(A)) | member(X,A)",
                             "~subset(union(a,b),inter(a,b))",
                         });
}

std::vector<Clause> pigeonhole(TermBank& bank, int holes) {
  std::vector<std::string> texts;
  const auto atom = [](int pigeon, int hole) { return "p" + std::to_string(pigeon) + "_" + std::to_string(hole); };
  for (int i = 0; i <= holes; ++i) {
    std::string c;
    for (int j = 0; j < holes; ++j) c += (j ? " | " : "") + atom(i, j);
    texts.push_back(c);
  }
  for (int j = 0; j < holes; ++j) {
    for (int i = 0; i <= holes; ++i) {
      for (int k = i + 1; k <= holes; ++k) texts.push_back("~" + atom(i, j) + " | ~" + atom(k, j));
    }
  }
  return parse_all(bank, texts);
}

// Random clauses over a small signature with equality.
const testing::ClauseShape kRandomShape{
    .variables = {"X", "Y", "Z"},
    .constants = {"a", "b"},
    .functions = {{"f", 1}, {"g", 2}},
    .leaf = testing::Odds{1, 3},
    .atoms = {{"p", {2}}, {"q", {2, 2}}, {"=", {2, 2}}},
    .negative = {1, 3},
    .lengths = {1, 2, 3, 4},
};

std::vector<Clause> random_small(TermBank& bank) { return testing::RandomClauses(bank, kRandomShape, 7).clauses(12); }
std::vector<Clause> random_larger(TermBank& bank) {
  return testing::RandomClauses(bank, kRandomShape, 2024).clauses(20);
}
std::vector<Clause> pigeonhole_4(TermBank& bank) { return pigeonhole(bank, 4); }

struct GoldenCase {
  const char* name;
  std::vector<Clause> (*make)(TermBank&);
  std::uint64_t iterations;
  std::uint64_t hashes[4];  // by literal selection 0..3
};

// The parts of one iteration, each as its trace JSON, and the texts of the
// clauses stored while it ran (those of ids up to its last record).
struct IterationParts {
  std::string simplifications;
  std::string given_clause;
  std::string inferences;
  std::string clause_texts;
};

constexpr const char* kPartNames[] = {"simplifications", "given clause", "generating inferences", "clause texts"};

struct GoldenRun {
  std::uint64_t hash;
  std::vector<IterationParts> iterations;
};

// The JSON of one part of an iteration: a trace of that part alone.
std::string part_json(const TraceIteration& iteration, int part) {
  SaturationTrace alone;
  TraceIteration copy;
  if (part == 0) copy.simplifications = iteration.simplifications;
  if (part == 1) copy.given_clause = iteration.given_clause;
  if (part == 2) copy.generating_inferences = iteration.generating_inferences;
  alone.iterations.push_back(std::move(copy));
  return alone.serialize();
}

GoldenRun run_golden(const GoldenCase& c, std::uint8_t selection) {
  TermBank bank;
  SaturationConfig config;
  config.timeout = RunTimeout{600, 0};
  config.max_iterations = c.iterations;
  config.literal_selection = literal_selection_from_code(selection);
  SaturationState state(bank, config, c.make(bank), std::make_unique<AgeWeightSelector>(0.5));
  const SaturationOutcome outcome = run_saturation_loop(state);
  GoldenRun run;
  run.hash = fnv64(kFnvOffset, outcome.result.status());
  run.hash = fnv64(run.hash, outcome.trace.serialize());
  for (const ProofStepRecord& step : outcome.result.steps()) {
    run.hash = fnv64(run.hash, std::to_string(step.clause_idx));
    run.hash = fnv64(run.hash, format_clause(bank, step.clause));
  }
  std::uint64_t texts_done = 0;
  for (const TraceIteration& iteration : outcome.trace.iterations) {
    IterationParts parts{part_json(iteration, 0), part_json(iteration, 1), part_json(iteration, 2), {}};
    std::uint64_t last = texts_done;
    for (const SimplificationStep& step : iteration.simplifications) last = std::max(last, step.clause_idx + 1);
    for (const InferenceRecord& record : iteration.generating_inferences) last = std::max(last, record.clause_idx + 1);
    for (; texts_done < last && texts_done < outcome.trace.clauses.size(); ++texts_done) {
      parts.clause_texts += std::to_string(texts_done) + ": " + outcome.trace.clauses[texts_done] + "\n";
    }
    run.iterations.push_back(std::move(parts));
  }
  return run;
}

std::string part_hash(const std::string& text) {
  // Half the hash is plenty to tell two versions of one record apart.
  std::ostringstream out;
  out << std::hex << (fnv64(kFnvOffset, text) & 0xffffffffu);
  return out.str();
}

std::string iteration_line(const IterationParts& parts) {
  return part_hash(parts.simplifications) + " " + part_hash(parts.given_clause) + " " + part_hash(parts.inferences) +
         " " + part_hash(parts.clause_texts);
}

std::string golden_path() { return std::string(KESTRIMUND_SOURCE_DIR) + "/tests/cpp/golden/saturation_iterations.txt"; }

// "case selection iteration" -> the hashes of its parts.
std::map<std::string, std::string> read_iteration_hashes() {
  std::map<std::string, std::string> lines;
  std::ifstream file(golden_path());
  std::string name;
  std::string selection;
  std::string iteration;
  std::string hashes;
  while (file >> name >> selection >> iteration && std::getline(file, hashes)) {
    lines[name + " " + selection + " " + iteration] = hashes.substr(hashes.find_first_not_of(' '));
  }
  return lines;
}

// Where a run departs from its golden lines: the first iteration and part
// that changed, shown as it is now.
std::string first_difference(const GoldenCase& c, std::uint8_t selection, const GoldenRun& run,
                             const std::map<std::string, std::string>& golden) {
  const std::string prefix = std::string(c.name) + " " + std::to_string(selection) + " ";
  for (std::size_t i = 0; i < run.iterations.size(); ++i) {
    const auto expected = golden.find(prefix + std::to_string(i));
    if (expected == golden.end()) return "iteration " + std::to_string(i) + " is new (the golden run ended before)";
    std::istringstream want(expected->second);
    std::istringstream have(iteration_line(run.iterations[i]));
    const IterationParts& parts = run.iterations[i];
    const std::string* texts[] = {&parts.simplifications, &parts.given_clause, &parts.inferences, &parts.clause_texts};
    for (int part = 0; part < 4; ++part) {
      std::string w;
      std::string h;
      want >> w;
      have >> h;
      if (w != h) return "iteration " + std::to_string(i) + ", " + kPartNames[part] + " changed; now:\n" + *texts[part];
    }
  }
  if (golden.contains(prefix + std::to_string(run.iterations.size()))) {
    return "the run ends after " + std::to_string(run.iterations.size()) + " iterations, the golden one later";
  }
  return "every iteration as before: the result's steps changed";
}

const GoldenCase kCases[] = {
    {"group", group_theory, 25,
     {0xb182e08cb2535cdfULL, 0xb182e08cb2535cdfULL, 0xb182e08cb2535cdfULL, 0xb182e08cb2535cdfULL}},
    {"set_theory", set_theory, 80,
     {0x176db1f27a1c6a82ULL, 0x71ce7018489bdb4aULL, 0x92c1c85443b258c7ULL, 0x274ec035d047e7e6ULL}},
    {"pigeonhole_4", pigeonhole_4, 120,
     {0xd52e37b144d9b3b0ULL, 0xf3aa22a51a8faa36ULL, 0xf3aa22a51a8faa36ULL, 0xb91b55578d081488ULL}},
    {"random_small", random_small, 60,
     {0x19acdd20c0fcbbd1ULL, 0x1af85385fc9a9fbeULL, 0xcd275663c8563540ULL, 0xfc50bc429fb8f731ULL}},
    {"random_larger", random_larger, 40,
     {0x44b17af91459a53cULL, 0xc12015f561d5811fULL, 0xc061cb347fa05cffULL, 0x240218fbbd31fffdULL}},
};

TEST(SaturationGolden, RunsKeepTheirTraces) {
  const bool write = std::getenv("KESTRIMUND_WRITE_GOLDEN") != nullptr;
  const std::map<std::string, std::string> golden = read_iteration_hashes();
  std::ostringstream written;
  for (const GoldenCase& c : kCases) {
    for (std::uint8_t selection = 0; selection < 4; ++selection) {
      const GoldenRun run = run_golden(c, selection);
      for (std::size_t i = 0; i < run.iterations.size(); ++i) {
        written << c.name << " " << int(selection) << " " << i << " " << iteration_line(run.iterations[i]) << "\n";
      }
      if (write) continue;
      EXPECT_EQ(run.hash, c.hashes[selection]) << c.name << " under selection " << int(selection) << ": 0x" << std::hex
                                               << run.hash << "\n"
                                               << first_difference(c, selection, run, golden);
    }
  }
  if (write) {
    std::ofstream(golden_path()) << written.str();
    GTEST_SKIP() << "wrote " << golden_path();
  }
}

// The per-iteration lines describe the same runs as the hashes above.
TEST(SaturationGolden, IterationLinesCoverEveryRun) {
  const std::map<std::string, std::string> golden = read_iteration_hashes();
  ASSERT_FALSE(golden.empty()) << "missing " << golden_path();
  for (const GoldenCase& c : kCases) {
    EXPECT_TRUE(golden.contains(std::string(c.name) + " 0 0")) << c.name;
    EXPECT_TRUE(golden.contains(std::string(c.name) + " 3 0")) << c.name;
  }
}

}  // namespace
}  // namespace kestrimund
