/*
 * Shared helpers of the generating rules: bounds checks on selected positions, a premise copy
 * renamed only as far as it is read, and conclusion assembly with duplicate removal and a literal
 * limit. RenamedClause renames a literal the first time `at` asks for it and caches it.
 * ConclusionBuilder collects literals and is then handed to push_deduplicated_conclusion, which
 * drops over-limit and tautological results.
 */
#include "inference/rule_support.h"

#include <algorithm>
#include <limits>
#include <string>

#include "fol/internal_error.h"

namespace kestrimund::inference_detail {

void require_positions_in_clause(const SelectedLiterals& selected, const Clause& clause, std::string_view rule) {
  for (std::uint32_t position : selected) {
    if (position >= clause.literals.size()) {
      throw InternalError(std::string(rule) + ": selected literal " + std::to_string(position) +
                          " outside a clause of " + std::to_string(clause.literals.size()) + " literals");
    }
  }
}

bool is_selected(const SelectedLiterals& selected, std::uint32_t position) {
  // binary_search needs `selected` ascending; unsorted input can report a selected position as
  // absent.
  return std::binary_search(selected.begin(), selected.end(), position);
}

Literal* RenamedClause::slots() {
  if (source_.size() <= kInline) return inline_;  // a Literal starts with an invalid atom
  // Filled once, on the first call for a long clause, with invalid-atom placeholders; later calls
  // keep the literals already renamed.
  if (heap_.empty()) heap_.assign(source_.size(), Literal{TermId{}, true});
  return heap_.data();
}

const Literal& RenamedClause::at(std::uint32_t position) {
  if (position >= source_.size()) throw InternalError("literal position outside the renamed clause");
  Literal& slot = slots()[position];
  // An invalid atom marks a slot not yet renamed, so each literal is renamed at most once.
  if (!slot.atom.valid()) {
    if (!interned_) {
      // The suffix is interned only when a literal is first renamed, so a pair rejected before any
      // `at` call adds no name to the bank.
      suffix_ = bank_.renaming_suffix(suffix_prefix_, suffix_number_);
      interned_ = true;
    }
    slot = Literal{rename_variables(bank_, source_[position].atom, suffix_), source_[position].polarity};
  }
  return slot;
}

void dedup_in_place(std::vector<Literal>& literals) {
  // A limit of the largest size_t is never reached, so this builder never goes over the limit and
  // keeps every distinct literal.
  ConclusionBuilder unique(std::numeric_limits<std::size_t>::max(), literals.size());
  for (const Literal& literal : literals) unique.add(literal);
  literals = unique.take();
}

ConclusionBuilder::ConclusionBuilder(std::size_t max_literals, std::size_t expected_literals)
    : max_literals_(max_literals) {
  literals_.reserve(std::min(expected_literals, max_literals));
}

bool ConclusionBuilder::add(Literal literal) {
  if (over_limit_) return false;
  if (literals_.size() < kLinearScanLimit) {
    if (std::find(literals_.begin(), literals_.end(), literal) != literals_.end()) return true;
  } else {
    // The set is filled with all kept literals once, when the kept count first reaches the
    // linear-scan limit; from then on every literal is checked through it.
    if (seen_.empty()) {
      seen_.reserve(2 * literals_.capacity());
      for (const Literal& earlier : literals_) seen_.insert(key(earlier));
    }
    if (!seen_.insert(key(literal)).second) return true;
  }
  // Duplicates return true before this check, so only a new distinct literal can exceed the limit:
  // with a limit of 2, adding a, b, a succeeds, then c fails.
  if (literals_.size() >= max_literals_) {
    over_limit_ = true;
    return false;
  }
  literals_.push_back(literal);
  return true;
}

void push_deduplicated_conclusion(const TermBank& bank, ConclusionBuilder&& conclusion, Derivation derivation,
                                  const ConclusionLimits& limits, std::vector<Inference>& out) {
  if (conclusion.over_limit()) {
    limits.note_refused();
    return;
  }
  Inference inference;
  inference.conclusion.literals = conclusion.take();
  if (is_tautology(bank, inference.conclusion)) return;
  inference.derivation = derivation;
  out.push_back(std::move(inference));
}

void push_conclusion(std::vector<Literal>&& literals, Derivation derivation, std::vector<Inference>& out) {
  Inference inference;
  inference.conclusion.literals = std::move(literals);
  inference.derivation = derivation;
  out.push_back(std::move(inference));
}

}  // namespace kestrimund::inference_detail
