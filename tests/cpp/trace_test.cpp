/*
 * Tests that a saturation trace and a saturation profile serialize to exact JSON text. The trace
 * tests fill clauses and iterations by hand, then call close_trace_step, which appends one more
 * iteration built from the pending simplification steps and inference records before serialize
 * runs. The profile tests set a few fields and check how durations are printed and in what order
 * the keys come. One test bounds the spare capacity of the serialized string, and another checks
 * that make_inference_record refuses rules that generate nothing by throwing InternalError.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "fol/internal_error.h"
#include "saturation/trace.h"

namespace kestrimund {
namespace {

using std::chrono::nanoseconds;

TEST(SaturationTrace, EmptyRun) {
  SaturationTrace trace;
  std::vector<SimplificationStep> steps;
  std::vector<InferenceRecord> inferences;
  // Closing with nothing pending still appends an iteration, so the output holds one iteration
  // with empty arrays and a null given clause.
  close_trace_step(trace.iterations, steps, inferences);
  EXPECT_EQ(trace.serialize(),
            R"({"clauses":[],"initial_clause_count":0,"iterations":[{"simplifications":[],"given_clause":null,"generating_inferences":[]}]})");
}

TEST(SaturationTrace, EveryRecordKind) {
  SaturationTrace trace;
  // The non-ASCII symbols and the embedded quote check that serialize escapes the quote as \" and
  // writes the UTF-8 characters unchanged.
  trace.clauses = {"p(a)", "~p(X) \u2228 q(\"x\")", "\u22A5"};
  trace.initial_clause_count = 2;
  TraceIteration first;
  // There is one entry per outcome shape: an empty backward simplification, a forward tautology,
  // demodulation and subsumption, and a backward simplification carrying both effect kinds.
  first.simplifications = {
      {0, SimplificationOutcome{BackwardSimplification{}}},
      {1, SimplificationOutcome{ForwardOutcome{ForwardTautology{}}}},
      {2, SimplificationOutcome{ForwardOutcome{ForwardDemodulation{4, 5}}}},
      {3, SimplificationOutcome{ForwardOutcome{ForwardSubsumption{0}}}},
      {4, SimplificationOutcome{BackwardSimplification{{BackwardSubsumptionEffect{1}, BackwardDemodulationEffect{2, 6}}}}},
  };
  first.given_clause = 4;
  trace.iterations.push_back(first);
  // This pending step has no outcome, so it appears as "outcome":null in the iteration that
  // close_trace_step appends.
  std::vector<SimplificationStep> steps = {{7, std::nullopt}};
  // The two-parent rules, Resolution and Superposition, serialize a "parents" pair, while the
  // one-parent rules write a single "parent" and drop the second value of 0.
  std::vector<InferenceRecord> inferences = {
      make_inference_record(7, {InferenceRule::Resolution, 1, 0}),
      make_inference_record(8, {InferenceRule::Factoring, 3, 0}),
      make_inference_record(9, {InferenceRule::Superposition, 2, 4}),
      make_inference_record(10, {InferenceRule::EqualityResolution, 4, 0}),
      make_inference_record(11, {InferenceRule::EqualityFactoring, 5, 0}),
  };
  close_trace_step(trace.iterations, steps, inferences);
  // Closing leaves both pending vectors empty, so their records are not carried into the next
  // step.
  EXPECT_TRUE(steps.empty());
  EXPECT_TRUE(inferences.empty());
  const std::string expected =
      R"j({"clauses":["p(a)","~p(X) )j" "\u2228" R"j( q(\"x\")",")j" "\u22A5" R"j("],"initial_clause_count":2,"iterations":[)j"
      R"({"simplifications":[{"clause_idx":0,"outcome":{"type":"Backward","data":{"effects":[]}}},)"
      R"({"clause_idx":1,"outcome":{"type":"Forward","data":{"type":"Tautology"}}},)"
      R"({"clause_idx":2,"outcome":{"type":"Forward","data":{"type":"Demodulation","demodulator":4,"result":5}}},)"
      R"({"clause_idx":3,"outcome":{"type":"Forward","data":{"type":"Subsumption","subsumer":0}}},)"
      R"({"clause_idx":4,"outcome":{"type":"Backward","data":{"effects":[{"type":"Subsumption","deleted_clause":1},)"
      R"({"type":"Demodulation","old_clause":2,"result":6}]}}}],"given_clause":4,"generating_inferences":[]},)"
      R"({"simplifications":[{"clause_idx":7,"outcome":null}],"given_clause":null,"generating_inferences":[)"
      R"({"type":"Resolution","clause_idx":7,"parents":[1,0]},{"type":"Factoring","clause_idx":8,"parent":3},)"
      R"({"type":"Superposition","clause_idx":9,"parents":[2,4]},{"type":"EqualityResolution","clause_idx":10,"parent":4},)"
      R"({"type":"EqualityFactoring","clause_idx":11,"parent":5}]}]})";
  EXPECT_EQ(trace.serialize(), expected);
}

// The text is written into one allocation sized ahead: a trace of hundreds
// of megabytes that outgrew it would be copied into twice the fresh memory.
// Every kind of record, with ids of the largest length, stays within it.
TEST(SaturationTrace, TextFitsItsFirstAllocation) {
  // With 100,000 clauses the largest id is 99999, five digits, the longest an index can be in this
  // trace.
  constexpr std::uint64_t kClauses = 100'000;
  SaturationTrace trace;
  trace.clauses.assign(kClauses, "p");
  trace.initial_clause_count = 1;
  const std::uint64_t big = kClauses - 1;
  // Each of the 1000 iterations carries every record kind with the largest id, so the text is long
  // enough for a capacity overshoot to show.
  for (int i = 0; i < 1000; ++i) {
    TraceIteration iteration;
    iteration.simplifications = {
        {big, SimplificationOutcome{ForwardOutcome{ForwardDemodulation{big, big}}}},
        {big, SimplificationOutcome{BackwardSimplification{{BackwardDemodulationEffect{big, big},
                                                            BackwardSubsumptionEffect{big}}}}},
    };
    iteration.given_clause = big;
    iteration.generating_inferences = {make_inference_record(big, {InferenceRule::Superposition, big, big}),
                                       make_inference_record(big, {InferenceRule::EqualityFactoring, big, 0})};
    trace.iterations.push_back(std::move(iteration));
  }
  const std::string json = trace.serialize();
  // Capacity may exceed the size by at most a tenth: 1,000,000 bytes of text allow at most
  // 1,100,000 of capacity, which rules out a buffer that grew by doubling.
  EXPECT_LE(json.capacity(), json.size() + json.size() / 10);
}

TEST(SaturationTrace, NonGeneratingRecordsAreRefused) {
  // Input and Demodulation both end in the same unreachable-code error with one shared message.
  for (InferenceRule rule : {InferenceRule::Input, InferenceRule::Demodulation}) {
    try {
      make_inference_record(3, {rule, 0, 1});
      FAIL() << "no error";
    } catch (const InternalError& e) {
      EXPECT_STREQ(e.what(), "internal error: entered unreachable code: Input/Demodulation are not generating inferences");
    }
  }
}

TEST(SaturationProfile, DurationsAsSeconds) {
  struct Case {
    nanoseconds duration;
    const char* text;
  };
  // These cases cover seconds printed with a ".0" on whole values and an exponent for the
  // smallest: 1500 ns prints as 1.5e-6, but 15,000 ns prints as 0.000015, and 3,000,000,001 ns
  // keeps all nine decimals.
  const Case cases[] = {
      {nanoseconds(1500), "1.5e-6"},
      {nanoseconds(2'000'000'000), "2.0"},
      {nanoseconds(250'000'000), "0.25"},
      {nanoseconds(0), "0.0"},
      {nanoseconds(15'000), "0.000015"},
      {nanoseconds(3'000'000'001), "3.000000001"},
  };
  for (const Case& c : cases) {
    SaturationProfile profile;
    profile.total_time = c.duration;
    const std::string json = profile.serialize();
    // Only the text before the first comma is compared, which is the total_time entry because it
    // is serialized first.
    EXPECT_EQ(json.substr(0, json.find(',')), std::string(R"({"total_time":)") + c.text);
  }
}

TEST(SaturationProfile, AllKeysInOrder) {
  SaturationProfile profile;
  profile.total_time = nanoseconds(2'000'000'000);
  profile.forward_simplify_time = nanoseconds(1500);
  profile.resolution_count = 3;
  profile.iterations = 7;
  profile.max_processed_size = 6;
  profile.selector_name = "AgeWeight";
  profile.selector_score_time = nanoseconds(250'000'000);
  // Every field is written, with unset ones as 0 or 0.0, in a fixed order that this string pins
  // down, and the durations use the same seconds format as above.
  EXPECT_EQ(profile.serialize(),
            R"({"total_time":2.0,"forward_simplify_time":1.5e-6,"select_given_time":0.0,"generate_inferences_time":0.0,)"
            R"("add_inferences_time":0.0,"forward_demod_time":0.0,"forward_subsumption_time":0.0,)"
            R"("backward_subsumption_time":0.0,"backward_demod_time":0.0,"resolution_count":3,"superposition_count":0,)"
            R"("factoring_count":0,"equality_resolution_count":0,"equality_factoring_count":0,"demodulation_count":0,)"
            R"("resolution_time":0.0,"superposition_time":0.0,"factoring_time":0.0,"equality_resolution_time":0.0,)"
            R"("equality_factoring_time":0.0,"iterations":7,"clauses_generated":0,"clauses_added":0,)"
            R"("clauses_subsumed_forward":0,"clauses_subsumed_backward":0,"clauses_demodulated_forward":0,)"
            R"("clauses_demodulated_backward":0,"tautologies_deleted":0,"max_unprocessed_size":0,"max_processed_size":6,)"
            R"("selector_name":"AgeWeight","selector_cache_hits":0,"selector_cache_misses":0,"selector_embed_time":0.0,)"
            R"("selector_score_time":0.25})");
}

}  // namespace
}  // namespace kestrimund
