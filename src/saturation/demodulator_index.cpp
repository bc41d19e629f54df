#include "saturation/demodulator_index.h"

#include <algorithm>

namespace kestrimund {

void DemodulatorIndex::insert(const IndexedClause& demodulator) {
  const std::uint64_t id = demodulator.id;
  if (sides_.size() <= id) sides_.resize(id + 1);
  const auto equation = orient_for_rewriting(demodulator.bank, demodulator.clause);
  if (!equation) return;
  sides_[id] = *equation;
  if (++epoch_ == 0) {
    // After 2^32 epochs the counter starts again, and so does the knowledge.
    std::fill(irreducible_epoch_.begin(), irreducible_epoch_.end(), 0);
    epoch_ = 1;
  }
  by_greater_side_.insert(demodulator.bank, equation->greater, id);
}

void DemodulatorIndex::remove(const IndexedClause& demodulator) {
  const std::uint64_t id = demodulator.id;
  if (id < sides_.size() && sides_[id].greater.valid()) by_greater_side_.remove(demodulator.bank, sides_[id].greater, id);
}

std::optional<OrientedEquation> DemodulatorIndex::equation(std::uint64_t id) const {
  if (id >= sides_.size() || !sides_[id].greater.valid()) return std::nullopt;
  return sides_[id];
}

std::optional<std::uint64_t> DemodulatorIndex::retrieve(TermBank& b, const Clause& clause) {
  if (irreducible_epoch_.size() < b.term_count()) irreducible_epoch_.resize(b.term_count() + b.term_count() / 2, 0);
  const KnownIrreducible known = known_irreducible();

  // Every non-variable subterm not known to be irreducible is looked up in
  // the tree of greater sides (which holds the active demodulators only);
  // the candidates are then confirmed in ascending id order, so the first
  // confirmed one is the least. Arguments already known irreducible are
  // left out of the query, so an unchanged argument of a rewritten clause
  // is not even written out again.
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
    by_greater_side_.generalizations(flat_query_, i, found_demodulators_);
    for (std::uint64_t d : found_demodulators_) rewrite_candidates_.push_back({d, flat_query_.terms[i], i});
    untested_at_[i] = static_cast<std::uint32_t>(found_demodulators_.size());
  }
  std::sort(rewrite_candidates_.begin(), rewrite_candidates_.end(),
            [](const RewriteCandidate& x, const RewriteCandidate& y) { return x.demodulator < y.demodulator; });
  std::optional<std::uint64_t> least;
  Substitution& sigma = rewrite_sigma_;
  for (const RewriteCandidate& candidate : rewrite_candidates_) {
    const std::uint64_t d = candidate.demodulator;
    const OrientedEquation& sides = sides_[d];
    sigma.clear();
    if (match_term(b, sides.greater, candidate.subterm, sigma) &&
        (sides.ordered_instances ||
         ordering_.compare(b, candidate.subterm, apply_substitution(b, sides.smaller, sigma)) ==
             TermOrdering::Greater)) {
      least = d;
      break;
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
    if (next_open >= flat_query_.ends[i]) irreducible_epoch_[flat_query_.terms[i].index] = epoch_;
  }
  return least;
}

}  // namespace kestrimund
