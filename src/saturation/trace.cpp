#include "saturation/trace.h"

#include <utility>

#include "fol/internal_error.h"
#include "saturation/json_writer.h"

namespace kestrimund {

InferenceRecord make_inference_record(std::uint64_t clause_idx, const Derivation& derivation) {
  if (derivation.rule == InferenceRule::Input || derivation.rule == InferenceRule::Demodulation) {
    throw InternalError("internal error: entered unreachable code: Input/Demodulation are not generating inferences");
  }
  return InferenceRecord{clause_idx, derivation};
}

void close_trace_step(std::vector<TraceIteration>& trace_iterations,
                      std::vector<SimplificationStep>& pending_simplifications,
                      std::vector<InferenceRecord>& pending_inferences) {
  TraceIteration record;
  record.simplifications = std::move(pending_simplifications);
  record.generating_inferences = std::move(pending_inferences);
  pending_simplifications.clear();
  pending_inferences.clear();
  trace_iterations.push_back(std::move(record));
}

double duration_seconds(std::chrono::nanoseconds duration) {
  const auto count = static_cast<std::uint64_t>(duration.count() < 0 ? 0 : duration.count());
  const std::uint64_t seconds = count / 1'000'000'000ULL;
  const auto nanoseconds = static_cast<std::uint32_t>(count % 1'000'000'000ULL);
  return static_cast<double>(seconds) + static_cast<double>(nanoseconds) / 1e9;
}

namespace {

struct OutcomeWriter {
  JsonWriter& json;

  void operator()(const ForwardTautology&) const { json.begin_object().key("type").string("Tautology").end_object(); }
  void operator()(const ForwardDemodulation& d) const {
    json.begin_object().key("type").string("Demodulation");
    json.key("demodulator").unsigned_integer(d.demodulator).key("result").unsigned_integer(d.result).end_object();
  }
  void operator()(const ForwardSubsumption& s) const {
    json.begin_object().key("type").string("Subsumption").key("subsumer").unsigned_integer(s.subsumer).end_object();
  }
  void operator()(const BackwardSubsumptionEffect& e) const {
    json.begin_object().key("type").string("Subsumption");
    json.key("deleted_clause").unsigned_integer(e.deleted_clause).end_object();
  }
  void operator()(const BackwardDemodulationEffect& e) const {
    json.begin_object().key("type").string("Demodulation");
    json.key("old_clause").unsigned_integer(e.old_clause).key("result").unsigned_integer(e.result).end_object();
  }
  void operator()(const ForwardOutcome& forward) const {
    json.begin_object().key("type").string("Forward").key("data");
    std::visit(*this, forward);
    json.end_object();
  }
  void operator()(const BackwardSimplification& backward) const {
    json.begin_object().key("type").string("Backward").key("data").begin_object().key("effects").begin_array();
    for (const BackwardEffect& effect : backward.effects) std::visit(*this, effect);
    json.end_array().end_object().end_object();
  }
};

void write_inference(JsonWriter& json, const InferenceRecord& record) {
  const Derivation& d = record.derivation;
  json.begin_object().key("type").string(rule_name(d.rule)).key("clause_idx").unsigned_integer(record.clause_idx);
  switch (d.rule) {
    case InferenceRule::Resolution:
    case InferenceRule::Superposition:
      json.key("parents").begin_array().unsigned_integer(d.first).unsigned_integer(d.second).end_array();
      break;
    case InferenceRule::Factoring:
    case InferenceRule::EqualityResolution:
    case InferenceRule::EqualityFactoring:
      json.key("parent").unsigned_integer(d.first);
      break;
    case InferenceRule::Input:
    case InferenceRule::Demodulation:
      throw InternalError("internal error: entered unreachable code: Input/Demodulation are not generating inferences");
  }
  json.end_object();
}

}  // namespace

std::string SaturationTrace::serialize() const {
  // One allocation for the whole text: the clause texts dominate it, and
  // a record of the iterations takes a few dozen bytes per entry.
  std::size_t bytes = 128;
  for (const std::string& text : clauses) bytes += text.size() + 8;
  for (const TraceIteration& iteration : iterations) {
    bytes += 96 + 96 * iteration.simplifications.size() + 80 * iteration.generating_inferences.size();
  }
  JsonWriter json;
  json.reserve(bytes);
  json.begin_object().key("clauses").begin_array();
  for (const std::string& text : clauses) json.string(text);
  json.end_array().key("initial_clause_count").unsigned_integer(initial_clause_count);
  json.key("iterations").begin_array();
  const OutcomeWriter outcome_writer{json};
  for (const TraceIteration& iteration : iterations) {
    json.begin_object().key("simplifications").begin_array();
    for (const SimplificationStep& step : iteration.simplifications) {
      json.begin_object().key("clause_idx").unsigned_integer(step.clause_idx).key("outcome");
      if (step.outcome) {
        std::visit(outcome_writer, *step.outcome);
      } else {
        json.null();
      }
      json.end_object();
    }
    json.end_array().key("given_clause");
    if (iteration.given_clause) {
      json.unsigned_integer(*iteration.given_clause);
    } else {
      json.null();
    }
    json.key("generating_inferences").begin_array();
    for (const InferenceRecord& record : iteration.generating_inferences) write_inference(json, record);
    json.end_array().end_object();
  }
  json.end_array().end_object();
  return json.take();
}

std::string SaturationProfile::serialize() const {
  JsonWriter json;
  json.begin_object();
  const auto seconds = [&](const char* name, Duration d) { json.key(name).floating(duration_seconds(d)); };
  const auto count = [&](const char* name, std::uint64_t n) { json.key(name).unsigned_integer(n); };
  seconds("total_time", total_time);
  seconds("forward_simplify_time", forward_simplify_time);
  seconds("select_given_time", select_given_time);
  seconds("generate_inferences_time", generate_inferences_time);
  seconds("add_inferences_time", add_inferences_time);
  seconds("forward_demod_time", forward_demod_time);
  seconds("forward_subsumption_time", forward_subsumption_time);
  seconds("backward_subsumption_time", backward_subsumption_time);
  seconds("backward_demod_time", backward_demod_time);
  count("resolution_count", resolution_count);
  count("superposition_count", superposition_count);
  count("factoring_count", factoring_count);
  count("equality_resolution_count", equality_resolution_count);
  count("equality_factoring_count", equality_factoring_count);
  count("demodulation_count", demodulation_count);
  seconds("resolution_time", resolution_time);
  seconds("superposition_time", superposition_time);
  seconds("factoring_time", factoring_time);
  seconds("equality_resolution_time", equality_resolution_time);
  seconds("equality_factoring_time", equality_factoring_time);
  count("iterations", iterations);
  count("clauses_generated", clauses_generated);
  count("clauses_added", clauses_added);
  count("clauses_subsumed_forward", clauses_subsumed_forward);
  count("clauses_subsumed_backward", clauses_subsumed_backward);
  count("clauses_demodulated_forward", clauses_demodulated_forward);
  count("clauses_demodulated_backward", clauses_demodulated_backward);
  count("tautologies_deleted", tautologies_deleted);
  count("max_unprocessed_size", max_unprocessed_size);
  count("max_processed_size", max_processed_size);
  json.key("selector_name").string(selector_name);
  count("selector_cache_hits", selector_cache_hits);
  count("selector_cache_misses", selector_cache_misses);
  seconds("selector_embed_time", selector_embed_time);
  seconds("selector_score_time", selector_score_time);
  json.end_object();
  return json.take();
}

}  // namespace kestrimund
