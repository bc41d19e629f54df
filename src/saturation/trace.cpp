/*
 * Builds the records of a saturation run's trace and writes the trace and the run profile as JSON
 * text. Each generating inference is wrapped in an InferenceRecord, and close_trace_step moves the
 * pending simplifications and inferences of one given-clause step into a new TraceIteration.
 * SaturationTrace::serialize sizes its output once with trace_text_bound and then writes through
 * TraceText, which reserves room ahead of each run of constant pieces and numbers, with
 * OutcomeText walking the nested outcome variants. SaturationProfile::serialize goes through
 * JsonWriter instead, turning each duration into seconds with duration_seconds.
 */
#include "saturation/trace.h"

#include <charconv>
#include <string_view>
#include <utility>

#include "fol/internal_error.h"
#include "saturation/json_writer.h"

namespace kestrimund {

InferenceRecord make_inference_record(std::uint64_t clause_idx, const Derivation& derivation) {
  // Input and Demodulation are the same two rules that write_inference rejects, so only records
  // that write_inference can write are built here.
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
  // A moved-from vector is valid but its contents are unspecified, so both are cleared to make
  // sure the next step starts empty.
  pending_simplifications.clear();
  pending_inferences.clear();
  trace_iterations.push_back(std::move(record));
}

double duration_seconds(std::chrono::nanoseconds duration) {
  // A negative count is clamped to zero before the unsigned cast; without the clamp the cast would
  // wrap it to a huge value.
  const auto count = static_cast<std::uint64_t>(duration.count() < 0 ? 0 : duration.count());
  const std::uint64_t seconds = count / 1'000'000'000ULL;
  const auto nanoseconds = static_cast<std::uint32_t>(count % 1'000'000'000ULL);
  // Whole seconds and the remainder are converted apart so the fraction is not lost in one large
  // double. For example, 2'750'000'000 ns gives 2 + 750'000'000 / 1e9 = 2.75.
  return static_cast<double>(seconds) + static_cast<double>(nanoseconds) / 1e9;
}

namespace {

// The trace is the longest text a run makes and its shape is fixed, so it
// is written straight through a cursor rather than through JsonWriter's
// checked calls: keys and punctuation are pieces of constant text, made
// room for together with the numbers between them.
class TraceText {
 public:
  TraceText(std::string& out, std::size_t expected) : cursor_(out, expected) {}

  // Room for `bytes` of pieces and numbers before the next ones.
  TraceText& room(std::size_t bytes) {
    cursor_.reserve(bytes);
    return *this;
  }
  // Constant text (keys, punctuation); needs room.
  TraceText& piece(std::string_view text) {
    cursor_.put(text);
    return *this;
  }
  // Needs room for kNumberBytes.
  TraceText& number(std::uint64_t value) {
    char* at = cursor_.position();
    // to_chars writes straight into the room reserved at the cursor, and the cursor then advances
    // by the digits written. For example, 4096 advances it by 4, and 20 bytes hold any 64-bit
    // value, so the write cannot run short.
    cursor_.advance(static_cast<std::size_t>(std::to_chars(at, at + kNumberBytes, value).ptr - at));
    return *this;
  }
  // Makes its own room.
  TraceText& string(std::string_view text) {
    append_json_string(cursor_, text);
    return *this;
  }

  static constexpr std::size_t kNumberBytes = 20;  // the digits of 2^64 - 1
  // Room for the longest record between strings: a few keys, a few numbers.
  static constexpr std::size_t kRecordBytes = 64 + 3 * kNumberBytes;

 private:
  StringCursor cursor_;
};

struct OutcomeText {
  TraceText& out;

  void operator()(const ForwardTautology&) const { out.room(TraceText::kRecordBytes).piece(R"({"type":"Tautology"})"); }
  void operator()(const ForwardDemodulation& d) const {
    // A single room call covers both keys and both numbers of this record.
    out.room(TraceText::kRecordBytes).piece(R"({"type":"Demodulation","demodulator":)").number(d.demodulator);
    out.piece(R"(,"result":)").number(d.result).piece("}");
  }
  void operator()(const ForwardSubsumption& s) const {
    out.room(TraceText::kRecordBytes).piece(R"({"type":"Subsumption","subsumer":)").number(s.subsumer).piece("}");
  }
  void operator()(const BackwardSubsumptionEffect& e) const {
    // Backward effects reuse the type names of the forward outcomes and are told apart only by
    // their keys, deleted_clause and old_clause.
    out.room(TraceText::kRecordBytes).piece(R"({"type":"Subsumption","deleted_clause":)").number(e.deleted_clause);
    out.piece("}");
  }
  void operator()(const BackwardDemodulationEffect& e) const {
    out.room(TraceText::kRecordBytes).piece(R"({"type":"Demodulation","old_clause":)").number(e.old_clause);
    out.piece(R"(,"result":)").number(e.result).piece("}");
  }
  void operator()(const ForwardOutcome& forward) const {
    out.room(TraceText::kRecordBytes).piece(R"({"type":"Forward","data":)");
    // The visitor recurses into the inner variant, which makes its own room, so the closing brace
    // below needs fresh room.
    std::visit(*this, forward);
    out.room(1).piece("}");
  }
  void operator()(const BackwardSimplification& backward) const {
    out.room(TraceText::kRecordBytes).piece(R"({"type":"Backward","data":{"effects":[)");
    for (std::size_t k = 0; k < backward.effects.size(); ++k) {
      // Each effect makes its own room when visited, so only the separator needs room here.
      if (k > 0) out.room(1).piece(",");
      std::visit(*this, backward.effects[k]);
    }
    out.room(3).piece("]}}");
  }
};

void write_inference(TraceText& out, const InferenceRecord& record) {
  const Derivation& d = record.derivation;
  // string makes room for itself and may use up what was reserved before it, so room is reserved
  // again before clause_idx. That second reservation also covers the parents written in the
  // switch.
  out.room(TraceText::kRecordBytes).piece(R"({"type":)").string(rule_name(d.rule));
  out.room(TraceText::kRecordBytes).piece(R"(,"clause_idx":)").number(record.clause_idx);
  switch (d.rule) {
    case InferenceRule::Resolution:
    case InferenceRule::Superposition:
      out.piece(R"(,"parents":[)").number(d.first).piece(",").number(d.second).piece("]");
      break;
    case InferenceRule::Factoring:
    case InferenceRule::EqualityResolution:
    case InferenceRule::EqualityFactoring:
      out.piece(R"(,"parent":)").number(d.first);
      break;
    case InferenceRule::Input:
    case InferenceRule::Demodulation:
      throw InternalError("internal error: entered unreachable code: Input/Demodulation are not generating inferences");
  }
  out.piece("}");
}

// The bytes of the trace text, but for escapes in clause texts (rare: only
// quoted names hold them): every record at its longest, with every id as
// long as the largest. A text that outgrows its first allocation is written
// twice over into fresh memory, which for a trace of hundreds of megabytes
// costs seconds.
std::size_t trace_text_bound(const SaturationTrace& trace) {
  std::size_t digits = 1;
  // Counts the decimal digits of the clause count, which stands for the longest id. For example,
  // 1234 clauses give 4 digits, and no clauses give 1.
  for (std::size_t n = trace.clauses.size(); n >= 10; n /= 10) ++digits;
  // {"clause_idx":N,"outcome":{"type":"Forward","data":{"type":"Demodulation","demodulator":N,"result":N}}},
  const std::size_t simplification = 101 + 3 * digits;
  // {"type":"Demodulation","old_clause":N,"result":N},
  const std::size_t effect = 48 + 2 * digits;
  // {"type":"Superposition","clause_idx":N,"parents":[N,N]},
  const std::size_t inference = 53 + 3 * digits;
  // {"simplifications":[],"given_clause":N,"generating_inferences":[]},
  const std::size_t iteration_frame = 68 + digits;
  std::size_t bytes = 128;
  // The three extra bytes are the two quotes and a separating comma, counted for each clause text.
  for (const std::string& text : trace.clauses) bytes += text.size() + 3;
  for (const TraceIteration& iteration : trace.iterations) {
    bytes += iteration_frame + simplification * iteration.simplifications.size() +
             inference * iteration.generating_inferences.size();
    for (const SimplificationStep& step : iteration.simplifications) {
      // A step with no outcome writes null, which is shorter than the simplification bound already
      // counted for it.
      if (!step.outcome) continue;
      if (const auto* backward = std::get_if<BackwardSimplification>(&*step.outcome)) {
        bytes += effect * backward->effects.size();
      }
    }
  }
  return bytes;
}

}  // namespace

std::string SaturationTrace::serialize() const {
  std::string json;
  {
    // The inner block ends the cursor's life before json is returned.
    TraceText out(json, trace_text_bound(*this));
    out.room(TraceText::kRecordBytes).piece(R"({"clauses":[)");
    for (std::size_t k = 0; k < clauses.size(); ++k) {
      if (k > 0) out.room(1).piece(",");
      out.string(clauses[k]);
    }
    out.room(TraceText::kRecordBytes).piece(R"(],"initial_clause_count":)").number(initial_clause_count);
    out.piece(R"(,"iterations":[)");
    const OutcomeText outcome_text{out};
    for (std::size_t i = 0; i < iterations.size(); ++i) {
      const TraceIteration& iteration = iterations[i];
      // The leading comma is picked by index and folded into the same piece, so a single room call
      // covers it.
      out.room(TraceText::kRecordBytes).piece(i > 0 ? R"(,{"simplifications":[)" : R"({"simplifications":[)");
      for (std::size_t k = 0; k < iteration.simplifications.size(); ++k) {
        const SimplificationStep& step = iteration.simplifications[k];
        // This room covers the clause_idx number and the outcome key that follow it.
        out.room(TraceText::kRecordBytes).piece(k > 0 ? R"(,{"clause_idx":)" : R"({"clause_idx":)");
        out.number(step.clause_idx).piece(R"(,"outcome":)");
        if (step.outcome) {
          std::visit(outcome_text, *step.outcome);
        } else {
          out.piece("null");
        }
        out.room(1).piece("}");
      }
      out.room(TraceText::kRecordBytes).piece(R"(],"given_clause":)");
      // An iteration without a given clause writes null in its place.
      if (iteration.given_clause) {
        out.number(*iteration.given_clause);
      } else {
        out.piece("null");
      }
      out.piece(R"(,"generating_inferences":[)");
      for (std::size_t k = 0; k < iteration.generating_inferences.size(); ++k) {
        if (k > 0) out.room(1).piece(",");
        write_inference(out, iteration.generating_inferences[k]);
      }
      // Closes the generating_inferences array and then the iteration object.
      out.room(2).piece("]}");
    }
    // Closes the iterations array and then the top-level object.
    out.room(2).piece("]}");
  }
  return json;
}

std::string SaturationProfile::serialize() const {
  JsonWriter json;
  json.begin_object();
  // Each helper writes one key followed by its value, so the keys appear in the output in the
  // order of the calls below.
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
  // Any durations reach the output only as seconds in floating point, through duration_seconds.
  return json.take();
}

}  // namespace kestrimund
