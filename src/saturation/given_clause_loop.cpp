#include "saturation/given_clause_loop.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "fol/deadline.h"
#include "fol/format.h"
#include "fol/internal_error.h"
#include "inference/conclusion_limits.h"
#include "inference/demodulation.h"
#include "inference/equality_factoring.h"
#include "inference/equality_resolution.h"
#include "inference/factoring.h"
#include "inference/resolution.h"
#include "inference/superposition.h"
#include "parser/orient_equalities.h"
#include "saturation/clause_text_batch.h"
#include "saturation/conversion_reserve.h"
#include "saturation/hashed_text.h"

namespace kestrimund {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::nanoseconds;

// Adds the time of its scope to `sink`, and reads no clock at all when
// profiling is off.
class PhaseTimer {
 public:
  PhaseTimer(bool enabled, nanoseconds& sink) : sink_(enabled ? &sink : nullptr) {
    if (sink_) start_ = Clock::now();
  }
  ~PhaseTimer() { stop(); }
  void stop() {
    if (sink_) {
      *sink_ += std::chrono::duration_cast<nanoseconds>(Clock::now() - start_);
      sink_ = nullptr;
    }
  }
  PhaseTimer(const PhaseTimer&) = delete;
  PhaseTimer& operator=(const PhaseTimer&) = delete;

 private:
  nanoseconds* sink_;
  Clock::time_point start_;
};

enum class Ending { None, Proof, Saturated, ResourceLimit, Timeout };

class GivenClauseLoop {
 public:
  explicit GivenClauseLoop(SaturationState& state)
      : state_(state), bank_(state.bank()), profiling_(state.config.enable_profiling) {}

  SaturationOutcome run() {
    start_ = Clock::now();
    if (const auto at = deadline_after(state_.config.clock_start.value_or(start_), state_.config.timeout)) {
      deadline_ = Deadline(*at);
      run_deadline_ = *at;
    }
    limits_.max_literals = state_.config.max_clause_length;
    limits_.deadline = &deadline_;
    // A selector that scores in several calls (a model) looks at the run's
    // deadline between them; the loop outlives every selection.
    state_.clause_selector->watch_deadline([this] { return deadline_.passed_now(); });
    Ending ending = Ending::None;
    while (ending == Ending::None) {
      ending = forward_phase();
      if (ending != Ending::None) break;
      ending = check_limits();
      if (ending != Ending::None) {
        close_trace();
        break;
      }
      const auto given = select_given();
      if (!given) {
        close_trace();
        // A selector gives up a non-empty queue only when the time is up.
        ending = state_.unprocessed().empty() ? Ending::Saturated : Ending::Timeout;
        break;
      }
      std::vector<Inference> conclusions = generate(*given);
      // When the deadline has passed by the end of generation (which may
      // then be cut short), its conclusions are dropped whole: the trace
      // ends with the given clause and no conclusions of it.
      if (deadline_.passed_now()) {
        close_trace();
        ending = Ending::Timeout;
        break;
      }
      admit(std::move(conclusions));
    }
    return finish(ending);
  }

 private:
  void close_trace() {
    close_trace_step(state_.trace_iterations, state_.pending_simplifications, state_.pending_inferences);
  }

  void check_id(std::uint64_t id) const {
    if (id >= state_.clauses.size()) throw InternalError("clause id out of range: " + std::to_string(id));
  }

  // Forward phase: every clause waiting in new_clauses, including the
  // rewrites that the phase itself queues.
  Ending forward_phase() {
    PhaseTimer timer(profiling_, profile_.forward_simplify_time);
    while (!state_.new_clauses.empty()) {
      const std::uint64_t c = state_.new_clauses.front();
      check_id(c);
      if (state_.clauses[c].literals.empty()) {
        state_.new_clauses.pop_front();
        state_.pending_simplifications.push_back(SimplificationStep{c, std::nullopt});
        close_trace();
        empty_clause_ = c;
        return Ending::Proof;
      }
      // A proof waiting at the front still wins over the deadline.
      reserve_conversion_time();
      if (deadline_.passed()) {
        close_trace();
        return Ending::Timeout;
      }
      state_.new_clauses.pop_front();
      drop_or_keep(c);
    }
    return Ending::None;
  }

  void drop(std::uint64_t c, ForwardOutcome outcome) {
    state_.status[c] = ClauseStatus::Dropped;
    state_.pending_simplifications.push_back(SimplificationStep{c, SimplificationOutcome{outcome}});
  }

  // Drops c as a tautology, a rewrite or subsumed; otherwise keeps it:
  // indexes it, deletes and rewrites the older clauses it makes redundant,
  // and lets it wait for selection.
  void drop_or_keep(std::uint64_t c) {
    const Clause copy = state_.clauses[c];
    if (is_tautology(bank_, copy)) {
      if (profiling_) ++profile_.tautologies_deleted;
      drop(c, ForwardTautology{});
      return;
    }
    if (const auto rewrite = forward_demodulate(c, copy)) {
      drop(c, *rewrite);
      return;
    }
    {
      PhaseTimer timer(profiling_, profile_.forward_subsumption_time);
      const auto [redundant, subsumer] = state_.forward_subsumer(copy, state_.hashed_text_of(c));
      if (redundant) {
        timer.stop();
        if (profiling_) ++profile_.clauses_subsumed_forward;
        drop(c, ForwardSubsumption{subsumer});
        return;
      }
    }
    state_.mark_admitted(c);
    const bool unit_equality = is_positive_unit_equality(bank_, copy);
    if (unit_equality) state_.add_demodulator(c);

    BackwardSimplification backward;
    backward_subsume(c, backward);
    if (unit_equality) backward_demodulate(c, backward);

    state_.mark_kept(c);
    state_.pending_simplifications.push_back(SimplificationStep{c, SimplificationOutcome{std::move(backward)}});
  }

  // Rewrites with the first demodulator, in ascending id order, that
  // rewrites the clause, which is the least rewriting demodulator.
  std::optional<ForwardDemodulation> forward_demodulate(std::uint64_t c, const Clause& copy) {
    PhaseTimer timer(profiling_, profile_.forward_demod_time);
    const auto least = state_.least_rewriting_demodulator(copy);
    if (!least) return std::nullopt;
    // The least rewriting demodulator changes the clause by construction.
    if (auto rewrite = rewrite_with(*least, c, copy)) return rewrite;
    throw InternalError("forward demodulation: the least rewriting demodulator rewrote nothing");
  }

  std::optional<ForwardDemodulation> rewrite_with(std::uint64_t d, std::uint64_t c, const Clause& copy) {
    const auto equation = state_.demodulator_equation(d);
    if (!equation) return std::nullopt;
    // d is active, so no term known irreducible holds anything it rewrites.
    auto literals = rewrite_literals(bank_, *equation, copy.literals, state_.known_irreducible());
    if (!literals) return std::nullopt;
    Clause rewritten;
    rewritten.literals = std::move(*literals);
    rewritten.age = copy.age;
    rewritten.role = copy.role;
    orient_equalities(bank_, rewritten);
    const std::uint64_t n = state_.append_clause(std::move(rewritten), Derivation{InferenceRule::Demodulation, d, c});
    if (profiling_) {
      ++profile_.demodulation_count;
      ++profile_.clauses_demodulated_forward;
    }
    return ForwardDemodulation{d, n};
  }

  // Deletes the kept clauses that c subsumes.
  void backward_subsume(std::uint64_t c, BackwardSimplification& backward) {
    PhaseTimer timer(profiling_, profile_.backward_subsumption_time);
    const std::vector<std::uint64_t> candidates = state_.backward_subsumption_candidates(c);
    if (candidates.empty()) return;
    const std::vector<std::uint64_t> subsumed = state_.subsumption_checker().find_subsumed(bank_, c, candidates);
    for (std::uint64_t id : subsumed) {
      check_id(id);
      backward.effects.push_back(BackwardSubsumptionEffect{id});
    }
    state_.delete_kept(subsumed);
    if (profiling_) profile_.clauses_subsumed_backward += subsumed.size();
  }

  // Replaces the kept clauses that the unit equation c rewrites. A target
  // whose rewrite would not be admitted (over the length limit) stays where
  // it is: removing it would lose the clause.
  void backward_demodulate(std::uint64_t c, BackwardSimplification& backward) {
    PhaseTimer timer(profiling_, profile_.backward_demod_time);
    const auto equation = state_.demodulator_equation(c);
    if (!equation) return;
    std::vector<std::pair<std::uint64_t, Inference>> rewrites;
    for (std::uint64_t t : state_.backward_demodulation_targets(c)) {
      // Past the deadline, the rewrites found so far are made and recorded.
      if (deadline_.passed()) break;
      auto literals = rewrite_literals(bank_, *equation, state_.clauses[t].literals);
      if (!literals) continue;
      Inference inference;
      inference.conclusion.literals = std::move(*literals);
      inference.derivation = Derivation{InferenceRule::Demodulation, c, t};
      rewrites.emplace_back(t, std::move(inference));
    }
    for (auto& [t, inference] : rewrites) {
      if (inference.conclusion.literals.size() > state_.config.max_clause_length) continue;
      const std::uint64_t target = t;
      state_.delete_kept(std::span<const std::uint64_t>(&target, 1));
      const auto n = state_.add_derived_clause(std::move(inference));
      if (!n) throw InternalError("backward rewrite within the length limit was not admitted");
      backward.effects.push_back(BackwardDemodulationEffect{t, *n});
      if (profiling_) ++profile_.clauses_demodulated_backward;
    }
  }

  // Before a selection: saturated when nothing waits, otherwise the first
  // limit reached, in this order, ends the run.
  Ending check_limits() {
    if (state_.unprocessed().empty()) return Ending::Saturated;
    if (memory_limit_reached(state_.config, state_.memory_estimate)) return Ending::ResourceLimit;
    if (state_.config.max_iterations != 0 && state_.iteration >= state_.config.max_iterations) {
      return Ending::ResourceLimit;
    }
    if (state_.config.max_clauses != 0 && state_.clauses.size() >= state_.config.max_clauses) {
      return Ending::ResourceLimit;
    }
    reserve_conversion_time();
    if (deadline_.passed_now()) return Ending::Timeout;
    return Ending::None;
  }

  // Converting the outcome happens within the timeout too: the search ends
  // earlier by the conversion's estimated time (conversion_reserve.h).
  void reserve_conversion_time() {
    if (!deadline_.bounded()) return;
    if (conversion_.observe(Clock::now())) {
      deadline_.reschedule(run_deadline_ - conversion_.estimate(state_.clauses.size(), state_.outcome_texts));
    }
  }

  // The selected clause closes the trace record of everything simplified
  // and admitted since the previous selection.
  std::optional<std::uint64_t> select_given() {
    if (profiling_) {
      profile_.max_unprocessed_size = std::max<std::uint64_t>(profile_.max_unprocessed_size, state_.unprocessed().size());
      profile_.max_processed_size = std::max<std::uint64_t>(profile_.max_processed_size, state_.processed_count());
    }
    const Clock::time_point before = profiling_ ? Clock::now() : Clock::time_point{};
    const auto given = state_.clause_selector->select_from_queue(bank_, state_.unprocessed(), state_.clauses);
    if (!given) return std::nullopt;
    ++state_.iteration;
    if (profiling_) {
      profile_.iterations = state_.iteration;
      profile_.select_given_time += std::chrono::duration_cast<nanoseconds>(Clock::now() - before);
    }
    check_id(*given);
    if (state_.status[*given] != ClauseStatus::Unprocessed) {
      throw InternalError("selected clause " + std::to_string(*given) + " was not waiting");
    }
    TraceIteration record;
    record.simplifications = std::move(state_.pending_simplifications);
    record.given_clause = *given;
    record.generating_inferences = std::move(state_.pending_inferences);
    state_.pending_simplifications.clear();
    state_.pending_inferences.clear();
    state_.trace_iterations.push_back(std::move(record));
    return given;
  }

  template <typename Rule>
  void call_rule(Rule&& rule, nanoseconds& time, std::uint64_t& count, std::vector<Inference>& out) {
    PhaseTimer timer(profiling_, time);
    std::uint64_t refused = 0;
    limits_.refused = &refused;
    std::vector<Inference> produced = rule();
    limits_.refused = nullptr;
    if (profiling_) {
      count += produced.size() + refused;
      profile_.clauses_generated += refused;
    }
    for (Inference& inference : produced) out.push_back(std::move(inference));
  }

  // Every conclusion of the given clause with itself and with the processed
  // clauses it can interact with, in ascending id order of the partners.
  std::vector<Inference> generate(std::uint64_t g) {
    PhaseTimer timer(profiling_, profile_.generate_inferences_time);
    const Clause given = state_.clauses[g];
    const LiteralSelector& selector = *state_.literal_selector;
    std::vector<Inference> out;
    // Selections are made once: the given clause's here, kept when it joins
    // processed below, which is where each processed clause's was made.
    SelectedLiterals given_selected = selector.select(bank_, given);
    call_rule([&] { return factoring(bank_, given, g, given_selected, limits_); }, profile_.factoring_time,
              profile_.factoring_count, out);
    call_rule([&] { return equality_resolution(bank_, given, g, given_selected, limits_); },
              profile_.equality_resolution_time, profile_.equality_resolution_count, out);
    call_rule([&] { return equality_factoring(bank_, given, g, given_selected, limits_); },
              profile_.equality_factoring_time, profile_.equality_factoring_count, out);
    for (const SaturationState::Partner& partner : state_.generating_partners(given, given_selected)) {
      if (deadline_.passed()) break;
      const std::uint64_t p = partner.id;
      const Clause& other = state_.clauses[p];
      const SelectedLiterals& other_selected = state_.processed_selection(p);
      if (partner.resolution) {
        call_rule(
            [&] {
              std::vector<Inference> both =
                  resolution(bank_, given, other, g, p, given_selected, other_selected, limits_);
              std::vector<Inference> back =
                  resolution(bank_, other, given, p, g, other_selected, given_selected, limits_);
              for (Inference& inference : back) both.push_back(std::move(inference));
              return both;
            },
            profile_.resolution_time, profile_.resolution_count, out);
      }
      if (partner.superposition_from_given || partner.superposition_into_given) {
        call_rule(
            [&] {
              std::vector<Inference> both;
              if (partner.superposition_from_given) {
                both = superposition(bank_, given, other, g, p, given_selected, other_selected, limits_);
              }
              if (partner.superposition_into_given) {
                std::vector<Inference> into =
                    superposition(bank_, other, given, p, g, other_selected, given_selected, limits_);
                for (Inference& inference : into) both.push_back(std::move(inference));
              }
              return both;
            },
            profile_.superposition_time, profile_.superposition_count, out);
      }
    }
    call_rule([&] { return resolution(bank_, given, given, g, g, given_selected, given_selected, limits_); },
              profile_.resolution_time, profile_.resolution_count, out);
    call_rule([&] { return superposition(bank_, given, given, g, g, given_selected, given_selected, limits_); },
              profile_.superposition_time, profile_.superposition_count, out);
    state_.mark_processed(g, std::move(given_selected));
    if (profiling_) profile_.clauses_generated += out.size();
    return out;
  }

  // Admits the conclusions in order: a repeated text is skipped, a clause
  // over the length limit refused; each admitted one gets the next id.
  void admit(std::vector<Inference> conclusions) {
    PhaseTimer timer(profiling_, profile_.add_inferences_time);
    std::unordered_set<HashedText, HashedTextHash, HashedTextEqual> seen;
    for (Inference& inference : conclusions) {
      // Past the deadline, the conclusions admitted so far stay and are
      // recorded; the next forward phase ends the run.
      if (deadline_.passed()) break;
      // A refused conclusion needs no text: no admitted one, being shorter,
      // can have the same.
      if (inference.conclusion.literals.size() > state_.config.max_clause_length) continue;
      Clause oriented = std::move(inference.conclusion);
      orient_equalities(bank_, oriented);
      std::string text = format_clause(bank_, oriented);
      // The hash is kept with the clause for the forward phase's lookups.
      const std::size_t hash = HashedText::hash_of(text);
      if (seen.contains(HashedText(text, hash))) continue;
      const Derivation derivation = inference.derivation;
      if (derivation.rule == InferenceRule::Input || derivation.rule == InferenceRule::Demodulation) {
        throw InternalError("internal error: entered unreachable code: Input/Demodulation are not generating inferences");
      }
      const auto n = state_.add_oriented_derived_clause(std::move(oriented), derivation, std::move(text));
      if (!n) throw InternalError("conclusion within the length limit was not admitted");
      state_.text_hashes[*n] = hash;
      seen.insert(HashedText(state_.clause_texts[*n], hash));
      state_.pending_inferences.push_back(make_inference_record(*n, derivation));
      if (profiling_) ++profile_.clauses_added;
    }
  }

  // The result, the trace and the profile; the state gives up its clauses.
  SaturationOutcome finish(Ending ending) {
    SaturationOutcome outcome;
    std::vector<ProofStepRecord> steps;
    if (ending == Ending::Proof) {
      steps = state_.collect_proof_steps(proof_ancestors(empty_clause_));
    } else {
      steps = state_.collect_all_steps();
    }
    outcome.trace.initial_clause_count = state_.initial_clause_count;
    outcome.trace.iterations = std::move(state_.trace_iterations);
    outcome.trace.clauses.reserve(state_.clause_texts.size());
    format_missing_texts(bank_, state_.clauses, state_.clause_texts);
    for (std::string& text : state_.clause_texts) outcome.trace.clauses.push_back(std::move(text));
    state_.clause_texts.clear();

    std::vector<Clause> clauses = std::move(state_.clauses);
    state_.clauses.clear();
    switch (ending) {
      case Ending::Proof:
        outcome.result.value = SaturationResult::Proof{std::move(steps), std::move(clauses), empty_clause_};
        break;
      case Ending::Saturated:
        outcome.result.value = SaturationResult::Saturated{std::move(steps), std::move(clauses)};
        break;
      case Ending::ResourceLimit:
        outcome.result.value = SaturationResult::ResourceLimit{std::move(steps), std::move(clauses)};
        break;
      case Ending::Timeout:
        outcome.result.value = SaturationResult::Timeout{std::move(steps), std::move(clauses)};
        break;
      case Ending::None:
        throw InternalError("saturation loop ended without an outcome");
    }
    if (profiling_) {
      profile_.total_time = std::chrono::duration_cast<nanoseconds>(Clock::now() - start_);
      profile_.selector_name = state_.clause_selector->name();
      if (const auto stats = state_.clause_selector->stats()) {
        profile_.selector_cache_hits = stats->cache_hits;
        profile_.selector_cache_misses = stats->cache_misses;
        profile_.selector_embed_time = stats->embed_time;
        profile_.selector_score_time = stats->score_time;
      }
      outcome.profile = std::move(profile_);
    }
    return outcome;
  }

  std::vector<std::uint64_t> proof_ancestors(std::uint64_t empty_clause) const {
    std::vector<std::uint64_t> stack = {empty_clause};
    std::vector<std::uint8_t> visited(state_.clauses.size(), 0);
    std::vector<std::uint64_t> kept;
    while (!stack.empty()) {
      const std::uint64_t id = stack.back();
      stack.pop_back();
      check_id(id);
      if (visited[id]) continue;
      visited[id] = 1;
      kept.push_back(id);
      for (std::uint64_t premise : derivation_premises(state_.derivations[id])) stack.push_back(premise);
    }
    std::sort(kept.begin(), kept.end());
    return kept;
  }

  SaturationState& state_;
  TermBank& bank_;
  const bool profiling_;
  Clock::time_point start_;
  Deadline deadline_;  // never passes when the timeout lies beyond the clock's range
  Clock::time_point run_deadline_;  // where the timeout ends, when bounded
  ConversionReserve conversion_;
  ConclusionLimits limits_;
  SaturationProfile profile_;
  std::uint64_t empty_clause_ = 0;
};

}  // namespace

SaturationOutcome run_saturation_loop(SaturationState& state) { return GivenClauseLoop(state).run(); }

SaturationOutcome SaturationState::saturate() && { return run_saturation_loop(*this); }

}  // namespace kestrimund
