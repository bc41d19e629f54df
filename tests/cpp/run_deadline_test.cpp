// The limits that end a run where they fall: the deadline inside a phase,
// the length limit inside the rules, and the conversion of the outcome.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "fol/deadline.h"
#include "fol/format.h"
#include "inference/equality_factoring.h"
#include "inference/equality_resolution.h"
#include "inference/factoring.h"
#include "inference/resolution.h"
#include "inference/rule_support.h"
#include "inference/superposition.h"
#include "saturation/clause_text_batch.h"
#include "saturation/config.h"
#include "saturation/json_writer.h"
#include "saturation/state.h"
#include "selection/age_weight.h"
#include "inference_test_support.h"
#include "term_builder.h"

namespace kestrimund {
namespace {

using testing::clause;
using testing::conclusion_texts;
using Clock = std::chrono::steady_clock;

std::string wide_clause(int literals, const char* atom = "p(X%d)") {
  std::string text;
  char buffer[64];
  for (int i = 0; i < literals; ++i) {
    std::snprintf(buffer, sizeof buffer, atom, i);
    text += (i == 0 ? "" : " | ") + std::string(buffer);
  }
  return text;
}

// With a length limit, a rule gives exactly the conclusions it gives
// without one that are within the limit, repeated literals removed first;
// the ones it leaves out still count among its conclusions (the equality
// rules know a conclusion's length before building it and build none).
TEST(ConclusionLimits, RulesDropExactlyTheConclusionsOverTheLimit) {
  enum class Rule { Factoring, Resolution, Superposition, EqualityResolution, EqualityFactoring };
  struct Case {
    const char* name;
    Rule rule;
    std::string first;
    std::string second;
  };
  const Case cases[] = {
      {"factoring, nothing merges", Rule::Factoring, wide_clause(40), ""},
      // Unifying X0 and X1 makes every q(Xi, Xj) pair collapse onto fewer literals.
      {"factoring, literals merge", Rule::Factoring, wide_clause(3) + " | " + wide_clause(36, "q(a,X%d)"), ""},
      {"resolution", Rule::Resolution, wide_clause(20), "~p(a) | " + wide_clause(20, "r(Y%d)")},
      {"superposition", Rule::Superposition, "f(a) = b | " + wide_clause(20, "r(Y%d)"),
       "p(f(a)) | " + wide_clause(20, "q(Z%d)")},
      {"equality resolution", Rule::EqualityResolution, "~f(X9) = f(a) | " + wide_clause(20), ""},
      {"equality factoring", Rule::EqualityFactoring, "f(Y8) = c | f(b) = a | " + wide_clause(20), ""},
  };
  for (const Case& c : cases) {
    for (std::size_t limit : {0, 5, 21, 22, 38, 39, 100}) {
      TermBank bank;
      const Clause first = clause(bank, c.first);
      const Clause second = c.second.empty() ? Clause{} : clause(bank, c.second);
      const SelectedLiterals all_first = SelectAll().select(bank, first);
      const SelectedLiterals all_second = SelectAll().select(bank, second);
      const auto run = [&](const ConclusionLimits& limits) {
        switch (c.rule) {
          case Rule::Factoring: return factoring(bank, first, 0, all_first, limits);
          case Rule::Resolution: return resolution(bank, first, second, 0, 1, all_first, all_second, limits);
          case Rule::Superposition: return superposition(bank, first, second, 0, 1, all_first, all_second, limits);
          case Rule::EqualityResolution: return equality_resolution(bank, first, 0, all_first, limits);
          case Rule::EqualityFactoring: return equality_factoring(bank, first, 0, all_first, limits);
        }
        return std::vector<Inference>{};
      };
      const std::vector<Inference> unlimited = run(ConclusionLimits{});
      std::uint64_t refused = 0;
      const std::vector<Inference> limited = run(ConclusionLimits{limit, nullptr, &refused});
      std::vector<Inference> expected;
      for (const Inference& inference : unlimited) {
        if (inference.conclusion.literals.size() <= limit) expected.push_back(inference);
      }
      ASSERT_FALSE(unlimited.empty()) << c.name;
      EXPECT_EQ(conclusion_texts(bank, limited), conclusion_texts(bank, expected)) << c.name << ", limit " << limit;
      EXPECT_EQ(refused, unlimited.size() - expected.size()) << c.name << ", limit " << limit;
    }
  }
}

TEST(ConclusionLimits, LongConclusionsLoseRepeatsInOrder) {
  TermBank bank;
  Clause input = clause(bank, wide_clause(50) + " | " + wide_clause(50));  // every literal twice
  std::vector<Literal> literals = input.literals;
  inference_detail::dedup_in_place(literals);
  ASSERT_EQ(literals.size(), 50u);
  for (std::size_t i = 0; i < literals.size(); ++i) EXPECT_EQ(literals[i], input.literals[i]);
}

// Long clauses are checked through a map instead of pairwise; the answer
// is the same.
TEST(ConclusionLimits, LongClauseTautologies) {
  struct Case {
    std::string clause;
    bool tautology;
  };
  const Case cases[] = {
      {wide_clause(40), false},
      {wide_clause(40) + " | ~p(X39)", true},
      {"~p(X0) | " + wide_clause(40), true},
      {wide_clause(40) + " | " + wide_clause(40), false},
      {wide_clause(40, "~p(X%d)") + " | q(a)", false},
      {wide_clause(40) + " | a = a", true},
  };
  for (const Case& c : cases) {
    TermBank bank;
    EXPECT_EQ(is_tautology(bank, clause(bank, c.clause)), c.tautology) << c.clause;
  }
}

TEST(ConclusionLimits, PassedDeadlineStopsARule) {
  TermBank bank;
  const Clause wide = clause(bank, wide_clause(30));
  Deadline passed(Clock::now() - std::chrono::seconds(1));
  ASSERT_TRUE(passed.passed_now());
  EXPECT_TRUE(factoring(bank, wide, 0, SelectAll().select(bank, wide), ConclusionLimits{100, &passed}).empty());
}

TEST(Deadline, DeadlineAfterStaysInTheClockRange) {
  const Clock::time_point now = Clock::now();
  EXPECT_EQ(deadline_after(now, RunTimeout{2, 500}), now + std::chrono::seconds(2) + std::chrono::nanoseconds(500));
  EXPECT_EQ(deadline_after(now, RunTimeout{0, 0}), now);
  EXPECT_EQ(deadline_after(now, RunTimeout{~std::uint64_t{0}, 999'999'999}), std::nullopt);
  EXPECT_EQ(deadline_after(now, RunTimeout{9'300'000'000'000'000'000ULL, 0}), std::nullopt);
  // A start before the clock's epoch (a caller's "long ago") does not wrap.
  const Clock::time_point before_epoch = Clock::time_point{} - std::chrono::hours(1);
  EXPECT_EQ(deadline_after(before_epoch, RunTimeout{1, 0}), before_epoch + std::chrono::seconds(1));
  Deadline never;
  EXPECT_FALSE(never.passed_now());
  Deadline soon(now + std::chrono::hours(1));
  EXPECT_FALSE(soon.passed_now());
  soon.reschedule(now + std::chrono::hours(2));  // later, while not passed
  EXPECT_EQ(soon.at(), now + std::chrono::hours(2));
  soon.reschedule(now - std::chrono::seconds(1));
  EXPECT_TRUE(soon.passed_now());
  soon.reschedule(now + std::chrono::hours(2));  // once passed, it stays passed
  EXPECT_TRUE(soon.passed());
}

SaturationOutcome run_with(TermBank& bank, const std::vector<std::string>& texts, SaturationConfig config) {
  std::vector<Clause> input;
  for (const std::string& text : texts) input.push_back(clause(bank, text));
  SaturationState state(bank, config, std::move(input), std::make_unique<AgeWeightSelector>(0.5));
  return std::move(state).saturate();
}

// A clock that started long ago has passed every deadline: the run ends at
// its first look at the clock, inside the forward phase here, as a timeout
// with a final record and every clause in the steps.
TEST(RunDeadline, PassedInsideTheForwardPhaseEndsTheRunWithAFinalRecord) {
  TermBank bank;
  SaturationConfig config;
  config.timeout = RunTimeout{1, 0};
  config.clock_start = Clock::now() - std::chrono::seconds(10);
  std::vector<std::string> texts;
  for (int i = 0; i < 3 * static_cast<int>(Deadline::kStride); ++i) texts.push_back("p(c" + std::to_string(i) + ")");
  const SaturationOutcome outcome = run_with(bank, texts, config);
  EXPECT_TRUE(std::holds_alternative<SaturationResult::Timeout>(outcome.result.value));
  ASSERT_EQ(outcome.trace.iterations.size(), 1u);
  EXPECT_EQ(outcome.trace.iterations.back().given_clause, std::nullopt);
  // The phase stopped after the clauses it had taken, before the rest.
  EXPECT_EQ(outcome.trace.iterations.back().simplifications.size(), Deadline::kStride - 1);
  EXPECT_EQ(outcome.result.steps().size(), texts.size());
  EXPECT_EQ(outcome.trace.clauses.size(), texts.size());
}

TEST(RunDeadline, ProofWaitingInTheForwardPhaseWinsOverAPassedDeadline) {
  TermBank bank;
  SaturationConfig config;
  config.timeout = RunTimeout{0, 0};
  config.clock_start = Clock::now() - std::chrono::seconds(10);
  // Behind clauses that take the forward phase past its first look at the
  // clock, the empty clause is not reached; at the front, it is.
  std::vector<std::string> texts(2 * Deadline::kStride, "p(a)");
  texts.push_back("");
  EXPECT_EQ(run_with(bank, texts, config).result.status(), "resource_limit");
  std::vector<std::string> short_texts = {"p(a)", ""};
  EXPECT_TRUE(run_with(bank, short_texts, config).result.proof_found());
}

// The batch formatter, which copies the texts of shared subterms, writes
// what format_clause writes.
TEST(ClauseTextBatch, FormatsLikeFormatClause) {
  TermBank bank;
  const std::vector<std::string> texts = {
      "",
      "p(f(g(h(a,b,c),X),Y),Z)",
      "~q(f(g(h(a,b,c),X),Y)) | f(g(h(a,b,c),X),Y) = k(f(g(h(a,b,c),X),Y))",
      "r(f(g(h(a,b,c),X),Y),f(g(h(a,b,c),X),Y),f(g(h(a,b,c),X),Y))",
      "~f(g(h(a,b,c),X),Y) = f(g(h(a,b,c),X),W) | p(a)",
      "p(f(g(h(a,b,c),X),Y),Z)",
  };
  std::vector<Clause> clauses;
  std::deque<std::string> formatted;
  for (const std::string& text : texts) {
    clauses.push_back(clause(bank, text));
    formatted.emplace_back();
  }
  formatted[5] = "kept as it was";
  format_missing_texts(bank, clauses, formatted);
  for (std::size_t i = 0; i + 1 < texts.size(); ++i) EXPECT_EQ(formatted[i], format_clause(bank, clauses[i])) << i;
  EXPECT_EQ(formatted[5], "kept as it was");
}

// Escapes at every offset around the sixteen- and eight-byte steps of the scan.
TEST(ClauseTextBatch, JsonStringsEscapeAtEveryOffset) {
  for (std::size_t length = 0; length < 40; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (const char special : {'"', '\\', '\n', '\x01', '\x1f'}) {
        std::string text(length, 'x');
        text[at] = special;
        std::string expected = "\"";
        for (const char byte : text) {
          std::string one;
          append_json_string(one, std::string(1, byte));
          expected += one.substr(1, one.size() - 2);
        }
        expected += "\"";
        std::string out;
        append_json_string(out, text);
        EXPECT_EQ(out, expected) << length << " " << at;
      }
    }
  }
  std::string utf8;
  for (int i = 0; i < 8; ++i) utf8 += "\u2228\u22A5\x7f";
  std::string out;
  append_json_string(out, utf8);
  EXPECT_EQ(out, "\"" + utf8 + "\"");
}

}  // namespace
}  // namespace kestrimund
