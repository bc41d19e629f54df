/*
 * Tests for building a SaturationState, for the memory and time limit helpers, and for whole runs
 * of the given-clause loop, checking each run's result, its profile and often its exact trace
 * JSON. Clauses are parsed from text into a TermBank that each test creates, and run() builds a
 * state with an AgeWeightSelector and consumes it through saturate(). FifoSelector picks clauses
 * in queue order and counts resets, so tests can check that the state resets its selector and
 * copies the selector's stats into the profile. Several tests pin clause numbering and the order
 * of trace records, so any change to when clauses get ids or are simplified breaks them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fol/format.h"
#include "fol/internal_error.h"
#include "saturation/given_clause_loop.h"
#include "saturation/state.h"
#include "selection/age_weight.h"
#include "term_builder.h"

namespace kestrimund {
namespace {

using testing::clause;

// Parses the texts in order, so the i-th text becomes the i-th input clause; an empty text parses
// to the empty clause, as EmptyInputClauseIsAProof relies on.
std::vector<Clause> clauses_of(TermBank& bank, const std::vector<std::string>& texts) {
  std::vector<Clause> out;
  for (const std::string& text : texts) out.push_back(clause(bank, text));
  return out;
}

// RunTimeout holds seconds and nanoseconds, so this is 300 s; every other field keeps its default,
// including no profiling and the All literal selection.
SaturationConfig test_config() {
  SaturationConfig config;
  config.timeout = RunTimeout{300, 0};
  return config;
}

// The ratio goes to AgeWeightSelector; tests pass 1.0 where they need a different order of given
// clauses than the default 0.5. The state is moved into saturate() and is not used again.
SaturationOutcome run(TermBank& bank, const std::vector<std::string>& texts, SaturationConfig config = test_config(),
                      double ratio = 0.5) {
  SaturationState state(bank, config, clauses_of(bank, texts), std::make_unique<AgeWeightSelector>(ratio));
  return std::move(state).saturate();
}

// The clause ids of the result's steps, in the order the result lists them.
std::vector<std::uint64_t> step_ids(const SaturationResult& result) {
  std::vector<std::uint64_t> ids;
  for (const ProofStepRecord& step : result.steps()) ids.push_back(step.clause_idx);
  return ids;
}

// Takes the queue front; counts resets.
class FifoSelector final : public ClauseSelector {
 public:
  // Keeps only the pointer, so the counter must outlive the selector.
  explicit FifoSelector(int* resets) : resets_(resets) {}
  // Ignores the bank and the clauses: the front of the queue is always the choice, and an empty
  // queue gives no clause.
  std::optional<std::uint64_t> select(const TermBank&, std::deque<std::uint64_t>& queue,
                                      const std::vector<Clause>&) override {
    if (queue.empty()) return std::nullopt;
    const std::uint64_t id = queue.front();
    queue.pop_front();
    return id;
  }
  std::string name() const override { return "Fifo"; }
  // The state calls this once while it is built, as both construction tests check.
  void reset() override { ++*resets_; }
  // Fixed values that CountersAndSelectorFields finds again in the profile: 3 hits, 4 misses, 1500
  // ns of embedding time.
  std::optional<SelectorStats> stats() const override {
    return SelectorStats{3, 4, std::chrono::nanoseconds(1500), std::chrono::nanoseconds(2'000'000'000)};
  }

 private:
  int* resets_;
};

// The given id 17 is replaced by the position 0, while age and role survive. Equality is printed
// as "f(b) = a" for the input "a = f(b)", and the cached clause_texts match format_clause. All
// three inputs, the empty clause included, wait in new_clauses and are stored in the subsumption
// checker, with nothing yet unprocessed.
TEST(SaturationState, BuildsFromInputClauses) {
  TermBank bank;
  std::vector<Clause> input = clauses_of(bank, {"p(a)", "a = f(b) | q(X)", ""});
  input[0].id = 17;
  input[0].age = 5;
  input[0].role = ClauseRole::NegatedConjecture;
  int resets = 0;
  SaturationState state(bank, test_config(), input, std::make_unique<FifoSelector>(&resets));
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(state.initial_clause_count, 3u);
  ASSERT_EQ(state.clauses.size(), 3u);
  for (std::uint64_t i = 0; i < 3; ++i) {
    EXPECT_EQ(state.clauses[i].id, i);
    EXPECT_EQ(state.derivations[i], Derivation{});
  }
  EXPECT_EQ(state.clauses[0].age, 5u);
  EXPECT_EQ(state.clauses[0].role, ClauseRole::NegatedConjecture);
  EXPECT_EQ(format_clause(bank, state.clauses[1]), "f(b) = a \u2228 q(X)");
  EXPECT_EQ(state.clause_texts[1], "f(b) = a \u2228 q(X)");
  EXPECT_EQ(state.new_clauses, (std::deque<std::uint64_t>{0, 1, 2}));
  EXPECT_TRUE(state.unprocessed().empty());
  EXPECT_EQ(state.subsumption_checker().stored_count(), 3u);
  EXPECT_EQ(state.literal_selector->name(), "sel0");
}

// With no input the selector is still reset once, and no clause adds to the memory estimate.
TEST(SaturationState, EmptyInput) {
  TermBank bank;
  int resets = 0;
  SaturationState state(bank, test_config(), {}, std::make_unique<FifoSelector>(&resets));
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(state.initial_clause_count, 0u);
  EXPECT_TRUE(state.clauses.empty());
  EXPECT_EQ(state.memory_estimate, 0u);
}

TEST(SaturationState, LiteralSelectorFromCode) {
  // Each LiteralSelection maps to a selector whose name is checked here; All is also the default,
  // as BuildsFromInputClauses shows with "sel0".
  const std::pair<LiteralSelection, const char*> cases[] = {{LiteralSelection::All, "sel0"},
                                                             {LiteralSelection::Maximal, "sel20"},
                                                             {LiteralSelection::Unique, "sel21"},
                                                             {LiteralSelection::NegMaxWeight, "sel22"}};
  for (const auto& [selection, name] : cases) {
    TermBank bank;
    SaturationConfig config = test_config();
    config.literal_selection = selection;
    SaturationState state(bank, config, {}, std::make_unique<AgeWeightSelector>(0.5));
    EXPECT_EQ(state.literal_selector->name(), name);
  }
}

TEST(SaturationState, MemoryEstimate) {
  TermBank bank;
  EXPECT_EQ(clause_memory_estimate(bank, clause(bank, "p(a)")), 122u);
  // two literal slots; q: 1 + 56*2 + f(a) (1 + 56 + 1) + X (1)
  EXPECT_EQ(clause_memory_estimate(bank, clause(bank, "p(a) | ~q(f(a),X)")), 128u + 58u + 1u + 112u + 58u + 1u);
  // The state's estimate is the sum over its input clauses, and the duplicate is counted again: 2
  // × 122 = 244.
  SaturationState state(bank, test_config(), clauses_of(bank, {"p(a)", "p(a)"}), std::make_unique<AgeWeightSelector>(0.5));
  EXPECT_EQ(state.memory_estimate, 244u);
}

// max_clause_length is inclusive: three literals against a limit of 2 are refused with nullopt and
// nothing is stored, while two literals are admitted as id 1.
TEST(SaturationState, DerivedClauseAdmission) {
  TermBank bank;
  SaturationConfig config = test_config();
  config.max_clause_length = 2;
  SaturationState state(bank, config, clauses_of(bank, {"p(a)"}), std::make_unique<AgeWeightSelector>(0.5));
  state.iteration = 7;
  Inference too_long{clause(bank, "p(a) | q(a) | r(a)"), {InferenceRule::Resolution, 0, 0}};
  EXPECT_EQ(state.add_derived_clause(too_long), std::nullopt);
  EXPECT_EQ(state.clauses.size(), 1u);
  Inference exact{clause(bank, "a = f(a) | q(a)"), {InferenceRule::Factoring, 0, 0}};
  exact.conclusion.role = ClauseRole::Hypothesis;
  // On admission the age comes from state.iteration (7 here), the role becomes Derived whatever
  // the conclusion carried, the text is cached in printed form, and the id goes to the back of
  // new_clauses.
  EXPECT_EQ(state.add_derived_clause(exact), 1u);
  EXPECT_EQ(state.clauses[1].age, 7u);
  EXPECT_EQ(state.clauses[1].role, ClauseRole::Derived);
  EXPECT_EQ(state.clause_texts[1], "f(a) = a \u2228 q(a)");
  EXPECT_EQ(state.derivations[1], (Derivation{InferenceRule::Factoring, 0, 0}));
  EXPECT_EQ(state.new_clauses.back(), 1u);
  // Id 2 was never stored, so collecting proof steps for it throws instead of reading past the
  // clauses.
  EXPECT_THROW(state.collect_proof_steps(std::vector<std::uint64_t>{0, 2}), InternalError);
}

// memory_limit_bytes shifts megabytes left by 20 and gives the largest value instead of wrapping:
// (2^44 − 1) << 20 still fits, while 2^44 << 20 would need 2^64. The limit is reached at equality,
// 1048576 bytes for 1 MB, and under the default config no estimate reaches it.
TEST(SaturationLimits, MemoryLimitShiftSaturates) {
  constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(memory_limit_bytes(0), 0u);
  EXPECT_EQ(memory_limit_bytes(1), 1048576u);
  EXPECT_EQ(memory_limit_bytes((1ULL << 44) - 1), ((1ULL << 44) - 1) << 20);
  EXPECT_EQ(memory_limit_bytes(1ULL << 44), kLargest);
  EXPECT_EQ(memory_limit_bytes(kLargest), kLargest);
  SaturationConfig config;
  EXPECT_FALSE(memory_limit_reached(config, kLargest));
  config.max_clause_memory_mb = 1;
  EXPECT_FALSE(memory_limit_reached(config, 1048575));
  EXPECT_TRUE(memory_limit_reached(config, 1048576));
  config.max_clause_memory_mb = 1ULL << 50;
  EXPECT_FALSE(memory_limit_reached(config, 1ULL << 62));
}

// Elapsed time must be strictly greater than the timeout: exactly 2 s against {2, 0} is not
// exceeded, one nanosecond more is. A zero timeout is exceeded after 1 ns, and 3 s exceeds
// 2.999999999 s.
TEST(SaturationLimits, TimeoutIsStrictlyGreater) {
  using std::chrono::nanoseconds;
  struct Case {
    std::int64_t elapsed_ns;
    RunTimeout timeout;
    bool exceeded;
  };
  const Case cases[] = {
      {0, {0, 0}, false},          {1, {0, 0}, true},
      {2'000'000'000, {2, 0}, false}, {2'000'000'001, {2, 0}, true},
      {1'999'999'999, {2, 0}, false}, {2'500'000'000, {2, 500'000'000}, false},
      {3'000'000'000, {2, 999'999'999}, true}, {1'999'999'999, {1, 999'999'999}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(time_limit_exceeded(nanoseconds(c.elapsed_ns), c.timeout), c.exceeded) << c.elapsed_ns;
  }
}

// With nothing to select, the loop writes one record with no given clause and stops; no profile
// exists because profiling is off by default.
TEST(Saturation, NoInputSaturatesAtOnce) {
  TermBank bank;
  const SaturationOutcome outcome = run(bank, {});
  EXPECT_EQ(outcome.result.status(), "saturated");
  EXPECT_TRUE(outcome.result.steps().empty());
  EXPECT_FALSE(outcome.profile.has_value());
  EXPECT_EQ(outcome.trace.serialize(),
            R"({"clauses":[],"initial_clause_count":0,"iterations":[{"simplifications":[],"given_clause":null,"generating_inferences":[]}]})");
}

// The empty clause is found while the inputs are simplified, before any clause is selected. The
// proof's steps hold only that clause, and its trace text is ⊥.
TEST(Saturation, EmptyInputClauseIsAProof) {
  TermBank bank;
  const SaturationOutcome outcome = run(bank, {"p(a)", ""});
  ASSERT_TRUE(outcome.result.proof_found());
  EXPECT_EQ(std::get<SaturationResult::Proof>(outcome.result.value).empty_clause_id, 1u);
  EXPECT_EQ(step_ids(outcome.result), (std::vector<std::uint64_t>{1}));
  EXPECT_EQ(outcome.trace.serialize(),
            "{\"clauses\":[\"p(a)\",\"\u22A5\"],\"initial_clause_count\":2,\"iterations\":[{\"simplifications\":["
            R"({"clause_idx":0,"outcome":{"type":"Backward","data":{"effects":[]}}},{"clause_idx":1,"outcome":null}],)"
            R"("given_clause":null,"generating_inferences":[]}]})");
}

// Given clause 0 has no processed partner, so its record has no inferences. The resolvent of given
// 1 with 0 appears in the following record, with parents in the order given clause first, and age
// 2. That record has no given clause because the proof ends the run.
TEST(Saturation, ComplementaryUnits) {
  TermBank bank;
  const SaturationOutcome outcome = run(bank, {"p(a)", "~p(a)"});
  ASSERT_TRUE(outcome.result.proof_found());
  EXPECT_EQ(step_ids(outcome.result), (std::vector<std::uint64_t>{0, 1, 2}));
  EXPECT_EQ(outcome.result.steps()[2].derivation, (Derivation{InferenceRule::Resolution, 1, 0}));
  EXPECT_EQ(outcome.result.steps()[2].clause.role, ClauseRole::Derived);
  EXPECT_EQ(outcome.result.steps()[2].clause.age, 2u);
  EXPECT_EQ(outcome.result.clauses().size(), 3u);
  EXPECT_EQ(outcome.trace.serialize(),
            "{\"clauses\":[\"p(a)\",\"~p(a)\",\"\u22A5\"],\"initial_clause_count\":2,\"iterations\":["
            R"({"simplifications":[{"clause_idx":0,"outcome":{"type":"Backward","data":{"effects":[]}}},)"
            R"({"clause_idx":1,"outcome":{"type":"Backward","data":{"effects":[]}}}],"given_clause":0,"generating_inferences":[]},)"
            R"({"simplifications":[],"given_clause":1,"generating_inferences":[]},)"
            R"({"simplifications":[{"clause_idx":2,"outcome":null}],"given_clause":null,)"
            R"("generating_inferences":[{"type":"Resolution","clause_idx":2,"parents":[1,0]}]}]})");
}

// One iteration is allowed, so the run stops with resource_limit. The demodulated clause p(a) gets
// the next free id, 4, and its simplification record follows those of the inputs.
TEST(Saturation, ForwardSimplificationsInTrace) {
  TermBank bank;
  // 0 kept and a demodulator; 1 rewritten by 0 into 3; 2 a tautology; 3 then
  // subsumed by nothing and kept; 4 subsumed by 3's text twin? no: q(b) vs p(a).
  SaturationConfig config = test_config();
  config.max_iterations = 1;
  const SaturationOutcome outcome = run(bank, {"f(a) = a", "p(f(a))", "q(b) | ~q(b)", "p(a) | r(a)"}, config);
  EXPECT_EQ(outcome.result.status(), "resource_limit");
  const std::vector<std::string> expected_texts = {"f(a) = a", "p(f(a))", "q(b) \u2228 ~q(b)", "p(a) \u2228 r(a)",
                                                   "p(a)"};
  ASSERT_GE(outcome.trace.clauses.size(), expected_texts.size());
  for (std::size_t i = 0; i < expected_texts.size(); ++i) EXPECT_EQ(outcome.trace.clauses[i], expected_texts[i]);
  const TraceIteration& first = outcome.trace.iterations.at(0);
  const std::vector<SimplificationStep> expected = {
      {0, SimplificationOutcome{BackwardSimplification{}}},
      {1, SimplificationOutcome{ForwardOutcome{ForwardDemodulation{0, 4}}}},
      {2, SimplificationOutcome{ForwardOutcome{ForwardTautology{}}}},
      {3, SimplificationOutcome{BackwardSimplification{}}},
      {4, SimplificationOutcome{BackwardSimplification{{BackwardSubsumptionEffect{3}}}}},
  };
  EXPECT_EQ(first.simplifications, expected);
  // The rewrite keeps the age and role of the clause it replaces.
  EXPECT_EQ(outcome.result.clauses()[4].role, ClauseRole::Axiom);
  EXPECT_EQ(outcome.result.clauses()[4].age, 0u);
  EXPECT_EQ(outcome.result.steps()[4].derivation, (Derivation{InferenceRule::Demodulation, 0, 1}));
}

// Here 1 rewrites the kept clause 0 backward into 3, while 2, still waiting, is rewritten forward
// into 4, which then duplicates 3 and is subsumed by it.
TEST(Saturation, BackwardDemodulationRewritesKeptClause) {
  TermBank bank;
  SaturationConfig config = test_config();
  config.max_iterations = 1;
  const SaturationOutcome outcome = run(bank, {"p(g(f(a)))", "f(a) = a", "p(g(f(a)))"}, config);
  const TraceIteration& first = outcome.trace.iterations.at(0);
  const std::vector<SimplificationStep> expected = {
      {0, SimplificationOutcome{BackwardSimplification{}}},
      {1, SimplificationOutcome{BackwardSimplification{{BackwardDemodulationEffect{0, 3}}}}},
      {2, SimplificationOutcome{ForwardOutcome{ForwardDemodulation{1, 4}}}},
      {3, SimplificationOutcome{BackwardSimplification{}}},
      {4, SimplificationOutcome{ForwardOutcome{ForwardSubsumption{3}}}},
  };
  EXPECT_EQ(first.simplifications, expected);
  EXPECT_EQ(first.given_clause, 1u);  // 0 is gone, so the oldest waiting clause is 1
  // Unlike a forward rewrite, which kept Axiom in ForwardSimplificationsInTrace, the backward
  // rewrite is a new clause with the role Derived.
  EXPECT_EQ(outcome.result.clauses()[3].role, ClauseRole::Derived);
  EXPECT_EQ(outcome.trace.clauses[3], "p(g(a))");
}

TEST(Saturation, BackwardRewriteOverTheLengthLimitKeepsTheTarget) {
  TermBank bank;
  SaturationConfig config = test_config();
  config.max_clause_length = 1;
  // The rewrite of 0 would have two literals: not admitted, so 0 must stay
  // waiting and be selected later.
  const SaturationOutcome outcome = run(bank, {"p(f(a)) | q(f(a))", "f(a) = a"}, config, 1.0);
  const TraceIteration& first = outcome.trace.iterations.at(0);
  const std::vector<SimplificationStep> expected = {
      {0, SimplificationOutcome{BackwardSimplification{}}},
      {1, SimplificationOutcome{BackwardSimplification{}}},
  };
  EXPECT_EQ(first.simplifications, expected);
  EXPECT_EQ(first.given_clause, 0u);
  EXPECT_EQ(outcome.result.status(), "saturated");
}

TEST(Saturation, ConclusionRepeatedInLaterIterationIsSubsumed) {
  TermBank bank;
  // q(a) comes from 0+1 in one iteration and again from 2+1 later.
  const SaturationOutcome outcome = run(bank, {"p(a) | q(a)", "~p(a)", "p(a) | q(a) | r(a)"}, test_config(), 1.0);
  EXPECT_EQ(outcome.result.status(), "saturated");
  std::size_t q_count = 0;
  for (const std::string& text : outcome.trace.clauses) q_count += text == "q(a)";
  EXPECT_EQ(q_count, 1u);
}

TEST(Saturation, PropositionalRefutation) {
  TermBank bank;
  // Every sign combination of p and q, so the set is unsatisfiable; the steps end in the empty
  // clause with strictly increasing ids.
  const SaturationOutcome outcome = run(bank, {"p | q", "~p | q", "p | ~q", "~p | ~q"});
  ASSERT_TRUE(outcome.result.proof_found());
  const auto& steps = outcome.result.steps();
  EXPECT_TRUE(steps.back().clause.literals.empty());
  for (std::size_t i = 1; i < steps.size(); ++i) EXPECT_LT(steps[i - 1].clause_idx, steps[i].clause_idx);
}

// The group axioms with the negated claim that e is also a right identity.
const std::vector<std::string> kGroupProblem = {
    "mult(e,X) = X",
    "mult(inv(X),X) = e",
    "mult(mult(X,Y),Z) = mult(X,mult(Y,Z))",
    "~mult(a,e) = a",
};

TEST(Saturation, GroupRightIdentity) {
  // Unique is not among the selections tried. Each step's premises must have smaller ids than the
  // step, so a derivation only points back to earlier clauses.
  for (LiteralSelection selection : {LiteralSelection::All, LiteralSelection::Maximal, LiteralSelection::NegMaxWeight}) {
    TermBank bank;
    SaturationConfig config = test_config();
    config.literal_selection = selection;
    config.max_iterations = 2000;
    const SaturationOutcome outcome = run(bank, kGroupProblem, config);
    ASSERT_TRUE(outcome.result.proof_found()) << static_cast<int>(selection) << " " << outcome.result.status();
    for (const ProofStepRecord& step : outcome.result.steps()) {
      for (std::uint64_t premise : derivation_premises(step.derivation)) EXPECT_LT(premise, step.clause_idx);
    }
  }
}

// After saturation every stored clause is a step of the result, and the last record has no given
// clause.
TEST(Saturation, SatisfiableSetSaturates) {
  TermBank bank;
  const SaturationOutcome outcome = run(bank, {"p(a)", "~q(a)", "p(X) | ~r(X)", "r(b) | q(b)", "s(f(X)) | ~p(X)"});
  EXPECT_EQ(outcome.result.status(), "saturated");
  EXPECT_EQ(outcome.result.steps().size(), outcome.result.clauses().size());
  EXPECT_EQ(outcome.trace.iterations.back().given_clause, std::nullopt);
}

TEST(Saturation, RunsAreReproducible) {
  std::string first;
  // Each run has its own TermBank, so equal JSON means nothing carried over between runs decides
  // the trace; more than 10 iterations makes sure the comparison covers real work.
  for (int run_index = 0; run_index < 2; ++run_index) {
    TermBank bank;
    SaturationConfig config = test_config();
    config.max_iterations = 40;
    config.literal_selection = LiteralSelection::Maximal;
    // A harder variant that does not finish within the limit.
    const SaturationOutcome outcome =
        run(bank, {"mult(e,X) = X", "mult(inv(X),X) = e", "mult(mult(X,Y),Z) = mult(X,mult(Y,Z))",
                   "~mult(mult(a,b),inv(mult(a,b))) = mult(c,inv(c)) | ~p(a)", "p(X) | q(X)", "~q(f(X)) | p(X)"},
            config);
    const std::string json = outcome.trace.serialize();
    if (run_index == 0) {
      first = json;
      EXPECT_GT(outcome.trace.iterations.size(), 10u);
    } else {
      EXPECT_EQ(json, first);
    }
  }
}

// records counts trace records, including the final one without a given clause. A 0 MB limit and a
// clause limit of 3 with 3 inputs both stop before the first selection, and a limit of one
// iteration leaves two records. 2^44 MB saturates to the largest limit, so the three units are
// each selected and the set saturates in four records.
TEST(SaturationLimits, EndOfRunTable) {
  struct Case {
    const char* name;
    SaturationConfig config;
    const char* status;
    std::size_t records;
  };
  SaturationConfig memory = test_config();
  memory.max_clause_memory_mb = 0;
  SaturationConfig huge_memory = test_config();
  huge_memory.max_clause_memory_mb = 1ULL << 44;
  SaturationConfig iterations = test_config();
  iterations.max_iterations = 1;
  SaturationConfig clause_count = test_config();
  clause_count.max_clauses = 3;
  // A clock that started long ago: the deadline has passed at the loop's
  // first look, however fast the machine reaches it.
  SaturationConfig timeout = test_config();
  timeout.timeout = RunTimeout{0, 0};
  timeout.clock_start = std::chrono::steady_clock::now() - std::chrono::seconds(10);
  const Case cases[] = {
      {"memory", memory, "resource_limit", 1},
      {"huge memory", huge_memory, "saturated", 4},
      {"iterations", iterations, "resource_limit", 2},
      {"clause count", clause_count, "resource_limit", 1},
      {"timeout", timeout, "resource_limit", 1},
  };
  for (const Case& c : cases) {
    TermBank bank;
    const SaturationOutcome outcome = run(bank, {"p(a)", "q(b)", "r(c)"}, c.config);
    EXPECT_EQ(outcome.result.status(), c.status) << c.name;
    EXPECT_EQ(outcome.trace.iterations.size(), c.records) << c.name;
    EXPECT_EQ(outcome.trace.iterations.back().given_clause, std::nullopt) << c.name;
  }
  TermBank bank;
  // Its status text is resource_limit, as the table shows, but the result holds the Timeout
  // alternative.
  const SaturationOutcome timed_out = run(bank, {"p(a)"}, timeout);
  EXPECT_TRUE(std::holds_alternative<SaturationResult::Timeout>(timed_out.result.value));
  // A proof in the first forward phase wins over every limit.
  const SaturationOutcome proof = run(bank, {"p(a)", ""}, timeout);
  EXPECT_TRUE(proof.result.proof_found());
}

// The profile counts one iteration, with all three inputs waiting at most; the processed set's
// largest size is 0, so the one given clause is not counted there.
TEST(SaturationLimits, IterationLimitOfOneProcessesOneGivenClause) {
  TermBank bank;
  SaturationConfig config = test_config();
  config.max_iterations = 1;
  config.enable_profiling = true;
  const SaturationOutcome outcome = run(bank, {"p(a)", "~p(b)", "q(c)"}, config);
  EXPECT_EQ(outcome.result.status(), "resource_limit");
  ASSERT_EQ(outcome.trace.iterations.size(), 2u);
  EXPECT_EQ(outcome.trace.iterations[0].given_clause, 0u);
  ASSERT_TRUE(outcome.profile.has_value());
  EXPECT_EQ(outcome.profile->iterations, 1u);
  EXPECT_EQ(outcome.profile->max_unprocessed_size, 3u);
  EXPECT_EQ(outcome.profile->max_processed_size, 0u);
}

TEST(SaturationProfileRun, CountersAndSelectorFields) {
  TermBank bank;
  SaturationConfig config = test_config();
  config.enable_profiling = true;
  int resets = 0;
  SaturationState state(bank, config, clauses_of(bank, {"p(a)", "~p(a)", "q | ~q"}),
                        std::make_unique<FifoSelector>(&resets));
  // With FIFO order, q | ~q is deleted as a tautology, two resolutions generate two clauses, and
  // only one of them is added.
  const SaturationOutcome outcome = std::move(state).saturate();
  ASSERT_TRUE(outcome.profile.has_value());
  const SaturationProfile& profile = *outcome.profile;
  EXPECT_EQ(profile.selector_name, "Fifo");
  EXPECT_EQ(profile.selector_cache_hits, 3u);
  EXPECT_EQ(profile.selector_cache_misses, 4u);
  EXPECT_EQ(profile.selector_embed_time, std::chrono::nanoseconds(1500));
  EXPECT_EQ(profile.tautologies_deleted, 1u);
  EXPECT_EQ(profile.iterations, 2u);
  EXPECT_EQ(profile.resolution_count, 2u);
  EXPECT_EQ(profile.clauses_generated, 2u);
  EXPECT_EQ(profile.clauses_added, 1u);
  EXPECT_GT(profile.total_time.count(), 0);

  TermBank other;
  SaturationConfig age_weight_config = test_config();
  age_weight_config.enable_profiling = true;
  // AgeWeightSelector reports zero counters, and its times are serialized as seconds, here 0.0.
  const SaturationOutcome age_weight = run(other, {"p(a)"}, age_weight_config);
  const std::string json = age_weight.profile->serialize();
  EXPECT_NE(json.find(R"("selector_name":"AgeWeight","selector_cache_hits":0,"selector_cache_misses":0,)"
                      R"("selector_embed_time":0.0,"selector_score_time":0.0})"),
            std::string::npos);
}

}  // namespace
}  // namespace kestrimund
