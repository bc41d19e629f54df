#include "saturation/state.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>

#include "fol/format.h"
#include "fol/internal_error.h"
#include "fol/substitution.h"
#include "parser/orient_equalities.h"

namespace kestrimund {

namespace {

std::string id_text(std::uint64_t id) { return std::to_string(id); }

}  // namespace

std::uint64_t clause_memory_estimate(const TermBank& bank, const Clause& clause) {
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
  switch (value.index()) {
    case 0: return "proof";
    case 1: return "saturated";
    default: return "resource_limit";
  }
}

const std::vector<ProofStepRecord>& SaturationResult::steps() const {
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
  if (subsumption_checker.stored_count() != id) {
    throw InternalError("subsumption index holds " + id_text(subsumption_checker.stored_count()) +
                        " clauses, expected " + id_text(id));
  }
  oriented.id = id;
  oriented.literals.shrink_to_fit();
  memory_estimate += clause_memory_estimate(bank(), oriented);
  subsumption_checker.store(oriented);
  clauses.push_back(std::move(oriented));
  derivations.push_back(derivation);
  clause_texts.push_back(std::move(text));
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
  if (text.empty()) text = format_clause(bank(), clauses.at(id));
  return text;
}

std::optional<std::uint64_t> SaturationState::add_derived_clause(Inference inference) {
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
  const TermBank& b = bank();
  const Clause& clause = clauses.at(id);
  status[id] = ClauseStatus::Unprocessed;
  unprocessed.push_back(id);
  kept_literals_.insert(b, clause.literals, id);
  if (kept_subterms_built_) kept_subterms_.insert(b, clause, id);
}

void SaturationState::mark_processed(std::uint64_t id) {
  const TermBank& b = bank();
  const Clause& clause = clauses.at(id);
  status[id] = ClauseStatus::Processed;
  ++processed_count_;

  if (processed_selection_slot_.size() <= id) {
    processed_selection_slot_.resize(std::max<std::size_t>(id + 1, processed_selection_slot_.size() * 2), 0);
  }
  if (processed_selection_slot_[id] == 0) {
    processed_selections_.push_back(literal_selector->select(b, clause));
    processed_selection_slot_[id] = static_cast<std::uint32_t>(processed_selections_.size());
  }
  const SelectedLiterals& selected = processed_selections_[processed_selection_slot_[id] - 1];
  std::vector<std::uint64_t> predicate_keys;
  std::vector<std::uint64_t> subterm_keys;
  std::vector<std::uint64_t> side_keys;
  bool any_subterm = false;
  bool variable_side = false;
  for (std::uint32_t position : selected) {
    const Literal& literal = clause.literals.at(position);
    predicate_keys.push_back(predicate_key(b, literal, literal.polarity));
    any_subterm |= append_subterm_symbol_keys(b, literal, subterm_keys);
    if (literal.polarity && b.is_equation(literal.atom)) {
      for (TermId side : b.args(literal.atom)) {
        if (b.is_variable(side)) {
          variable_side = true;
        } else {
          side_keys.push_back(symbol_key(b, side));
        }
      }
    }
  }
  sort_unique(predicate_keys);
  sort_unique(subterm_keys);
  sort_unique(side_keys);
  processed_by_selected_predicate_.add_all(predicate_keys, id);
  processed_by_selected_subterm_.add_all(subterm_keys, id);
  processed_by_equation_side_.add_all(side_keys, id);
  if (any_subterm) processed_with_selected_subterm_.push_back(id);
  if (variable_side) processed_with_variable_equation_side_.push_back(id);
}

void SaturationState::delete_kept(std::span<const std::uint64_t> ids) {
  for (std::uint64_t id : ids) {
    const ClauseStatus previous = status.at(id);
    if (previous == ClauseStatus::Processed) {
      --processed_count_;
    } else if (previous == ClauseStatus::Unprocessed) {
      unprocessed.remove(id);
    }
    status[id] = ClauseStatus::Deleted;
    if (demodulator_flags[id] != 0 && id < demodulator_sides_.size() && demodulator_sides_[id].greater.valid()) {
      // A deleted demodulator never rewrites again: keep it out of the tree's answers.
      demodulators_by_greater_side_.remove(bank(), demodulator_sides_[id].greater, id);
    }
    demodulator_flags[id] = 0;
    if (previous != ClauseStatus::Processed && previous != ClauseStatus::Unprocessed) continue;
    kept_literals_.remove(bank(), clauses[id].literals, id);
    if (kept_subterms_built_) kept_subterms_.remove(bank(), clauses[id], id);
  }
}

void SaturationState::add_demodulator(std::uint64_t id) {
  demodulator_flags.at(id) = 1;
  if (demodulator_sides_.size() <= id) demodulator_sides_.resize(id + 1);
  // Only an orientable equation can rewrite; its greater side is never a
  // variable, so the side's top symbol files it.
  const auto equation = orient_for_rewriting(bank(), clauses[id]);
  if (!equation) return;
  demodulator_sides_[id] = *equation;
  if (++demodulator_epoch_ == 0) {
    // After 2^32 epochs the counter starts again, and so does the knowledge.
    std::fill(irreducible_epoch_.begin(), irreducible_epoch_.end(), 0);
    demodulator_epoch_ = 1;
  }
  demodulators_by_greater_side_.insert(bank(), equation->greater, id);
}

std::optional<OrientedEquation> SaturationState::demodulator_equation(std::uint64_t id) const {
  if (id >= demodulator_sides_.size() || !demodulator_sides_[id].greater.valid()) return std::nullopt;
  return demodulator_sides_[id];
}

std::optional<std::uint64_t> SaturationState::least_rewriting_demodulator(const Clause& clause) {
  TermBank& b = bank();
  if (irreducible_epoch_.size() < b.term_count()) irreducible_epoch_.resize(b.term_count() + b.term_count() / 2, 0);
  const KnownIrreducible known = known_irreducible();

  // Every non-variable subterm not known to be irreducible is looked up in
  // the tree of greater sides; the candidates are then confirmed in
  // ascending id order, so the first confirmed one is the least.
  // Arguments already known irreducible are left out of the query, so an
  // unchanged argument of a rewritten clause is not even written out again.
  flat_query_.clear();
  for (const Literal& literal : clause.literals) {
    for (TermId arg : b.args(literal.atom)) {
      if (!b.is_variable(arg) && known(arg)) continue;
      flat_query_.append(b, arg);
    }
  }
  const auto size = static_cast<std::uint32_t>(flat_query_.size());
  rewrite_candidates_.clear();
  untested_at_.assign(size, 0);
  for (std::uint32_t i = 0; i < size; ++i) {
    if (flat_query_.keys[i] == FlatTerm::kWildcard) continue;
    if (known(flat_query_.terms[i])) {
      i = flat_query_.ends[i] - 1;  // the whole subterm
      continue;
    }
    found_demodulators_.clear();
    demodulators_by_greater_side_.generalizations(flat_query_, i, found_demodulators_);
    for (std::uint64_t d : found_demodulators_) rewrite_candidates_.push_back({d, flat_query_.terms[i], i});
    untested_at_[i] = static_cast<std::uint32_t>(found_demodulators_.size());
  }
  std::sort(rewrite_candidates_.begin(), rewrite_candidates_.end(),
            [](const RewriteCandidate& x, const RewriteCandidate& y) { return x.demodulator < y.demodulator; });
  std::optional<std::uint64_t> least;
  Substitution& sigma = rewrite_sigma_;
  for (const RewriteCandidate& candidate : rewrite_candidates_) {
    const std::uint64_t d = candidate.demodulator;
    if (demodulator_flags[d]) {
      const OrientedEquation& sides = demodulator_sides_[d];
      sigma.clear();
      if (match_term(b, sides.greater, candidate.subterm, sigma) &&
          (sides.ordered_instances ||
           ordering_.compare(b, candidate.subterm, apply_substitution(b, sides.smaller, sigma)) ==
               TermOrdering::Greater)) {
        least = d;
        break;
      }
    }
    --untested_at_[candidate.position];
  }

  // A subterm all of whose positions had their candidates refuted is
  // irreducible in this epoch (positions skipped above count as refuted).
  // Ends grow with positions inside a subterm, so a backward sweep keeps,
  // for each position, the nearest position at or after it with a
  // candidate left.
  std::uint32_t next_open = size;
  for (std::uint32_t i = size; i-- > 0;) {
    if (untested_at_[i] != 0) next_open = i;
    if (flat_query_.keys[i] == FlatTerm::kWildcard) continue;
    if (next_open >= flat_query_.ends[i]) irreducible_epoch_[flat_query_.terms[i].index] = demodulator_epoch_;
  }
  return least;
}

std::vector<std::uint64_t> SaturationState::backward_subsumption_candidates(std::uint64_t subsumer) {
  const std::span<const Literal> literals = clauses.at(subsumer).literals;
  kept_literals_.subsumption_candidates(bank(), literals, instance_holders_);
  // Only kept clauses are filed, in ascending ids: one pass splits them
  // into the processed ones and the queue's.
  std::vector<std::uint64_t> ordered;
  ordered.reserve(instance_holders_.size());
  std::size_t waiting = 0;
  for (std::uint64_t id : instance_holders_) {
    if (id == subsumer || clauses[id].literals.size() < literals.size()) continue;
    if (status[id] == ClauseStatus::Processed) {
      ordered.push_back(id);
    } else {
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
  if (!equation) return {};
  if (!kept_subterms_built_) {
    // Built when first asked for: runs without a demodulator never pay for it.
    for (std::uint64_t id = 0; id < status.size(); ++id) {
      if (status[id] == ClauseStatus::Processed || status[id] == ClauseStatus::Unprocessed) {
        kept_subterms_.insert(bank(), clauses[id], id);
      }
    }
    kept_subterms_built_ = true;
  }
  kept_subterms_.clauses_with_instances(bank(), equation->greater, ids);
  // Ascending already: a linear split puts processed clauses first.
  std::vector<std::uint64_t>& waiting = demodulation_targets_waiting_;
  waiting.clear();
  std::size_t processed = 0;
  for (std::uint64_t id : ids) {
    if (id == unit) continue;
    if (status[id] == ClauseStatus::Processed) {
      ids[processed++] = id;
    } else if (status[id] == ClauseStatus::Unprocessed) {
      waiting.push_back(id);
    }
  }
  ids.resize(processed);
  ids.insert(ids.end(), waiting.begin(), waiting.end());
  return ids;
}

const SelectedLiterals& SaturationState::processed_selection(std::uint64_t id) const {
  if (id >= processed_selection_slot_.size() || processed_selection_slot_[id] == 0) {
    throw InternalError("no literal selection kept for clause " + std::to_string(id));
  }
  return processed_selections_[processed_selection_slot_[id] - 1];
}

std::vector<SaturationState::Partner> SaturationState::generating_partners(const Clause& given,
                                                                          const SelectedLiterals& selected) const {
  const TermBank& b = bank();
  // (id, kind bit) pairs packed as id * 4 + bit.
  std::vector<std::uint64_t> hits;
  const auto collect = [&](std::span<const std::uint64_t> ids, std::uint64_t bit) {
    for (std::uint64_t id : ids) {
      if (status[id] == ClauseStatus::Processed) hits.push_back(id * 4 + bit);
    }
  };
  std::vector<std::uint64_t> subterm_keys;
  bool any_subterm = false;
  for (std::uint32_t position : selected) {
    const Literal& literal = given.literals.at(position);
    collect(processed_by_selected_predicate_.find(predicate_key(b, literal, !literal.polarity)), 0);
    any_subterm |= append_subterm_symbol_keys(b, literal, subterm_keys);
    if (literal.polarity && b.is_equation(literal.atom)) {
      for (TermId side : b.args(literal.atom)) {
        if (b.is_variable(side)) {
          collect(processed_with_selected_subterm_, 1);
        } else {
          collect(processed_by_selected_subterm_.find(symbol_key(b, side)), 1);
        }
      }
    }
  }
  sort_unique(subterm_keys);
  for (std::uint64_t key : subterm_keys) collect(processed_by_equation_side_.find(key), 2);
  if (any_subterm) collect(processed_with_variable_equation_side_, 2);

  sort_unique(hits);
  std::vector<Partner> partners;
  for (std::uint64_t hit : hits) {
    const std::uint64_t id = hit / 4;
    if (partners.empty() || partners.back().id != id) partners.push_back(Partner{id, false, false, false});
    Partner& p = partners.back();
    switch (hit % 4) {
      case 0: p.resolution = true; break;
      case 1: p.superposition_from_given = true; break;
      default: p.superposition_into_given = true; break;
    }
  }
  return partners;
}

}  // namespace kestrimund
