/*
 * Keeps the clause store of one saturation run. Each clause gets the next id, and parallel by-id
 * vectors hold its literals, derivation, text, text hash, status and demodulator flag. Status
 * changes are reported to the index registry as clause sets joined and left. The backward queries
 * read those indexes and then order their answers with processed clauses first. Text formatting
 * and hashing are deferred, and their cost moves between the outcome_texts counters when they
 * happen.
 */
#include "saturation/state.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>

#include "fol/format.h"
#include "fol/internal_error.h"
#include "parser/orient_equalities.h"

namespace kestrimund {

namespace {

std::string id_text(std::uint64_t id) { return std::to_string(id); }

}  // namespace

std::uint64_t clause_memory_estimate(const TermBank& bank, const Clause& clause) {
  // For example, two literals whose atoms cache 100 heap bytes each give 2·64 + 200 = 328.
  std::uint64_t total = 64 * clause.literals.size();
  // The atom's cached estimate is its name bytes, 56 per argument slot and
  // the estimates of the arguments.
  for (const Literal& literal : clause.literals) total += bank.node(literal.atom).heap_bytes;
  return total;
}

bool is_positive_unit_equality(const TermBank& bank, const Clause& clause) {
  return clause.literals.size() == 1 && clause.literals[0].polarity && bank.is_equation(clause.literals[0].atom);
}

std::string_view SaturationResult::status() const {
  // The cases follow the variant's alternative order, so Timeout (index 3) falls to the default
  // and reports "resource_limit".
  switch (value.index()) {
    case 0: return "proof";
    case 1: return "saturated";
    default: return "resource_limit";
  }
}

const std::vector<ProofStepRecord>& SaturationResult::steps() const {
  // Every alternative has a steps and a clauses member of the same type, so one generic lambda
  // serves all four.
  return std::visit([](const auto& v) -> const std::vector<ProofStepRecord>& { return v.steps; }, value);
}
std::vector<ProofStepRecord>& SaturationResult::steps() {
  return std::visit([](auto& v) -> std::vector<ProofStepRecord>& { return v.steps; }, value);
}
const std::vector<Clause>& SaturationResult::clauses() const {
  return std::visit([](const auto& v) -> const std::vector<Clause>& { return v.clauses; }, value);
}
std::vector<Clause>& SaturationResult::clauses() {
  return std::visit([](auto& v) -> std::vector<Clause>& { return v.clauses; }, value);
}

SaturationState::SaturationState(TermBank& bank, SaturationConfig config_in, std::vector<Clause> input,
                                 std::unique_ptr<ClauseSelector> selector)
    : config(config_in), clause_selector(std::move(selector)), bank_(&bank) {
  // Input clauses are oriented and formatted eagerly, so they always carry text. The literal
  // selector is made only after they are stored.
  if (!clause_selector) throw InternalError("a saturation state needs a clause selector");
  initial_clause_count = input.size();
  clauses.reserve(input.size());
  derivations.reserve(input.size());
  for (Clause& clause : input) {
    orient_equalities(bank, clause);
    std::string text = format_clause(bank, clause);
    store_clause(std::move(clause), Derivation{}, std::move(text));
  }
  literal_selector = make_literal_selector(config.literal_selection);
  clause_selector->reset();
}

std::uint64_t SaturationState::store_clause(Clause oriented, const Derivation& derivation, std::string text) {
  const std::uint64_t id = clauses.size();
  // The subsumption tests read literals by id, so the checker must already hold exactly one stored
  // clause per id. A mismatch would tie literals to the wrong clause.
  if (subsumption_checker().stored_count() != id) {
    throw InternalError("subsumption index holds " + id_text(subsumption_checker().stored_count()) +
                        " clauses, expected " + id_text(id));
  }
  oriented.id = id;
  oriented.literals.shrink_to_fit();
  const std::uint64_t clause_memory = clause_memory_estimate(bank(), oriented);
  memory_estimate += clause_memory;
  // An empty text marks the clause as untexted; its memory is counted until text_of formats it.
  if (text.empty()) {
    ++outcome_texts.untexted_clauses;
    outcome_texts.untexted_memory += clause_memory;
  } else {
    outcome_texts.text_bytes += text.size();
  }
  // The indexes see the clause before `oriented` is moved into clauses. All by-id vectors grow
  // together here, so each index equals the id.
  indexes_.clause_stored(IndexedClause{bank(), id, oriented});
  clauses.push_back(std::move(oriented));
  derivations.push_back(derivation);
  clause_texts.push_back(std::move(text));
  text_hashes.push_back(0);
  status.push_back(ClauseStatus::New);
  demodulator_flags.push_back(0);
  new_clauses.push_back(id);
  return id;
}

std::uint64_t SaturationState::append_clause(Clause oriented, const Derivation& derivation, std::string text) {
  return store_clause(std::move(oriented), derivation, std::move(text));
}

std::uint64_t SaturationState::append_clause(Clause oriented, const Derivation& derivation) {
  return store_clause(std::move(oriented), derivation, std::string());
}

std::string_view SaturationState::text_of(std::uint64_t id) {
  std::string& text = clause_texts.at(id);
  // A formatted clause is never empty, so empty means not yet formatted. The counters then move
  // this clause from untexted to text bytes. The deque keeps the returned view valid as more
  // clauses are appended.
  if (text.empty()) {
    const Clause& clause = clauses.at(id);
    text = format_clause(bank(), clause);
    --outcome_texts.untexted_clauses;
    outcome_texts.untexted_memory -= clause_memory_estimate(bank(), clause);
    outcome_texts.text_bytes += text.size();
  }
  return text;
}

HashedText SaturationState::hashed_text_of(std::uint64_t id) {
  const std::string_view text = text_of(id);
  std::size_t& hash = text_hashes.at(id);
  if (hash == 0) hash = HashedText::hash_of(text);
  return {text, hash};
}

std::optional<std::uint64_t> SaturationState::add_derived_clause(Inference inference) {
  // The length check comes before orientation and formatting, so an over-long conclusion costs
  // neither. add_oriented_derived_clause repeats it for its own callers.
  if (inference.conclusion.literals.size() > config.max_clause_length) return std::nullopt;
  orient_equalities(bank(), inference.conclusion);
  std::string text = format_clause(bank(), inference.conclusion);
  return add_oriented_derived_clause(std::move(inference.conclusion), inference.derivation, std::move(text));
}

std::optional<std::uint64_t> SaturationState::add_oriented_derived_clause(Clause oriented, const Derivation& derivation,
                                                                          std::string text) {
  if (oriented.literals.size() > config.max_clause_length) return std::nullopt;
  oriented.age = iteration;
  oriented.role = ClauseRole::Derived;
  return store_clause(std::move(oriented), derivation, std::move(text));
}

std::vector<ProofStepRecord> SaturationState::collect_proof_steps(std::span<const std::uint64_t> ids) const {
  std::vector<ProofStepRecord> steps;
  steps.reserve(ids.size());
  for (std::uint64_t id : ids) {
    // An out-of-range id throws rather than reading past the vectors. Steps keep the order of
    // `ids`.
    if (id >= clauses.size()) throw InternalError("proof step id out of range: " + id_text(id));
    steps.push_back(ProofStepRecord{clauses[id], derivations[id], id});
  }
  return steps;
}

std::vector<ProofStepRecord> SaturationState::collect_all_steps() const {
  std::vector<ProofStepRecord> steps;
  steps.reserve(clauses.size());
  for (std::uint64_t id = 0; id < clauses.size(); ++id) steps.push_back(ProofStepRecord{clauses[id], derivations[id], id});
  return steps;
}

void SaturationState::mark_kept(std::uint64_t id) {
  status.at(id) = ClauseStatus::Unprocessed;
  const IndexedClause clause = indexed(id);
  // A kept clause enters both the Unprocessed and the Kept sets.
  indexes_.clause_joined<ClauseSet::Unprocessed>(clause);
  indexes_.clause_joined<ClauseSet::Kept>(clause);
}

void SaturationState::mark_processed(std::uint64_t id) {
  mark_processed(id, literal_selector->select(bank(), clauses.at(id)));
}

void SaturationState::mark_processed(std::uint64_t id, SelectedLiterals selection) {
  status.at(id) = ClauseStatus::Processed;
  ++processed_count_;
  // The slot vector grows to at least id + 1 and at least doubles: with 4 slots and id 9 it
  // becomes max(10, 8) = 10.
  if (processed_selection_slot_.size() <= id) {
    processed_selection_slot_.resize(std::max<std::size_t>(id + 1, processed_selection_slot_.size() * 2), 0);
  }
  // Slot 0 means no selection. A clause already given a slot keeps its first selection, and the
  // new one is dropped.
  if (processed_selection_slot_[id] == 0) {
    processed_selections_.push_back(std::move(selection));
    processed_selection_slot_[id] = static_cast<std::uint32_t>(processed_selections_.size());
  }
  IndexedClause clause = indexed(id);
  clause.selected = &processed_selections_[processed_selection_slot_[id] - 1];
  indexes_.clause_left<ClauseSet::Unprocessed>(clause);
  indexes_.clause_joined<ClauseSet::Processed>(clause);
}

void SaturationState::delete_kept(std::span<const std::uint64_t> ids) {
  for (std::uint64_t id : ids) {
    // The previous status is read before it is overwritten, because it decides which sets the
    // clause leaves. A clause deleted twice leaves nothing the second time.
    const ClauseStatus previous = status.at(id);
    IndexedClause clause = indexed(id);
    status[id] = ClauseStatus::Deleted;
    if (previous == ClauseStatus::Processed) {
      --processed_count_;
      clause.selected = &processed_selections_[processed_selection_slot_[id] - 1];
      indexes_.clause_left<ClauseSet::Processed>(clause);
    } else if (previous == ClauseStatus::Unprocessed) {
      indexes_.clause_left<ClauseSet::Unprocessed>(clause);
    }
    if (demodulator_flags[id] != 0) indexes_.clause_left<ClauseSet::Demodulators>(clause);
    demodulator_flags[id] = 0;
    // Only clauses that were Processed or Unprocessed are in Kept. New or Dropped clauses just
    // take the Deleted status.
    if (previous == ClauseStatus::Processed || previous == ClauseStatus::Unprocessed) {
      indexes_.clause_left<ClauseSet::Kept>(clause);
    }
  }
}

void SaturationState::add_demodulator(std::uint64_t id) {
  demodulator_flags.at(id) = 1;
  indexes_.clause_joined<ClauseSet::Demodulators>(indexed(id));
}

std::optional<OrientedEquation> SaturationState::demodulator_equation(std::uint64_t id) const {
  return indexes_.get<DemodulatorIndex>().equation(id);
}

std::vector<std::uint64_t> SaturationState::backward_subsumption_candidates(std::uint64_t subsumer) {
  const std::span<const Literal> literals = clauses.at(subsumer).literals;
  // This replaces instance_holders_ with the kept candidates in ascending id.
  indexes_.get<BackwardSubsumptionIndex>().retrieve(bank(), literals, instance_holders_);
  // Only kept clauses are filed, in ascending ids: one pass splits them
  // into the processed ones and the queue's.
  std::vector<std::uint64_t> ordered;
  ordered.reserve(instance_holders_.size());
  std::size_t waiting = 0;
  for (std::uint64_t id : instance_holders_) {
    // A clause shorter than the subsumer cannot hold an instance of each of its literals, and the
    // subsumer never subsumes itself.
    if (id == subsumer || clauses[id].literals.size() < literals.size()) continue;
    if (status[id] == ClauseStatus::Processed) {
      ordered.push_back(id);
    } else {
      // Unprocessed ids are compacted to the front of instance_holders_ while it is read; waiting
      // never passes the read position. Candidates {2,5,7} with only 5 processed give {5,2,7}.
      instance_holders_[waiting++] = id;
    }
  }
  ordered.insert(ordered.end(), instance_holders_.begin(), instance_holders_.begin() + static_cast<std::ptrdiff_t>(waiting));
  return ordered;
}

std::span<const std::uint64_t> SaturationState::backward_demodulation_targets(std::uint64_t unit) {
  std::vector<std::uint64_t>& ids = demodulation_targets_;
  ids.clear();
  const auto equation = demodulator_equation(unit);
  // A demodulator with unordered sides rewrites nothing, so it has no targets.
  if (!equation) return {};
  // The first call builds the index by filing every Processed or Unprocessed clause; later calls
  // only query it.
  indexes_.get<BackwardDemodulationIndex>().retrieve(bank(), equation->greater, ids, [&](auto&& file) {
    for (std::uint64_t id = 0; id < status.size(); ++id) {
      if (status[id] == ClauseStatus::Processed || status[id] == ClauseStatus::Unprocessed) file(id, clauses[id]);
    }
  });
  // Ascending already: a linear split puts processed clauses first.
  std::vector<std::uint64_t>& waiting = demodulation_targets_waiting_;
  waiting.clear();
  std::size_t processed = 0;
  for (std::uint64_t id : ids) {
    if (id == unit) continue;
    if (status[id] == ClauseStatus::Processed) {
      // Processed ids are compacted in place at the front of ids. Other statuses, and the unit
      // itself, are dropped.
      ids[processed++] = id;
    } else if (status[id] == ClauseStatus::Unprocessed) {
      waiting.push_back(id);
    }
  }
  ids.resize(processed);
  ids.insert(ids.end(), waiting.begin(), waiting.end());
  // The span points into the member demodulation_targets_, which the next call overwrites.
  return ids;
}

const SelectedLiterals& SaturationState::processed_selection(std::uint64_t id) const {
  // Only clauses that went through mark_processed have a selection; asking for any other throws.
  if (id >= processed_selection_slot_.size() || processed_selection_slot_[id] == 0) {
    throw InternalError("no literal selection kept for clause " + std::to_string(id));
  }
  return processed_selections_[processed_selection_slot_[id] - 1];
}

}  // namespace kestrimund
