// Pins the observable results of whole runs: the trace JSON and the texts of
// the result's steps, hashed, for several problems under every literal
// selection. Speed work on the loop, its indexes and the term bank must keep
// every hash: a changed hash means a changed run, which researchers comparing
// traces across versions would see.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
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

std::uint64_t run_hash(const GoldenCase& c, std::uint8_t selection) {
  TermBank bank;
  SaturationConfig config;
  config.timeout = RunTimeout{600, 0};
  config.max_iterations = c.iterations;
  config.literal_selection = literal_selection_from_code(selection);
  SaturationState state(bank, config, c.make(bank), std::make_unique<AgeWeightSelector>(0.5));
  const SaturationOutcome outcome = run_saturation_loop(state);
  std::uint64_t h = fnv64(kFnvOffset, outcome.result.status());
  h = fnv64(h, outcome.trace.serialize());
  for (const ProofStepRecord& step : outcome.result.steps()) {
    h = fnv64(h, std::to_string(step.clause_idx));
    h = fnv64(h, format_clause(bank, step.clause));
  }
  return h;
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
  for (const GoldenCase& c : kCases) {
    for (std::uint8_t selection = 0; selection < 4; ++selection) {
      const std::uint64_t h = run_hash(c, selection);
      EXPECT_EQ(h, c.hashes[selection]) << c.name << " under selection " << int(selection) << ": 0x" << std::hex << h;
    }
  }
}

}  // namespace
}  // namespace kestrimund
