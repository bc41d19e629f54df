#include "inference/rule_support.h"

#include <algorithm>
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
  return std::binary_search(selected.begin(), selected.end(), position);
}

const Literal& RenamedClause::at(std::uint32_t position) {
  if (position >= source_.size()) throw InternalError("literal position outside the renamed clause");
  if (renamed_.empty()) renamed_.assign(source_.size(), Literal{TermId{}, true});
  Literal& slot = renamed_[position];
  if (!slot.atom.valid()) {
    if (!interned_) {
      suffix_ = bank_.renaming_suffix(suffix_prefix_, suffix_number_);
      interned_ = true;
    }
    slot = Literal{rename_variables(bank_, source_[position].atom, suffix_), source_[position].polarity};
  }
  return slot;
}

void dedup_in_place(std::vector<Literal>& literals) {
  // Conclusions are short; a quadratic scan over handles beats hashing.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < literals.size(); ++i) {
    const Literal candidate = literals[i];
    bool seen = false;
    for (std::size_t k = 0; k < kept; ++k) {
      if (literals[k] == candidate) {
        seen = true;
        break;
      }
    }
    if (!seen) literals[kept++] = candidate;
  }
  literals.resize(kept);
}

void push_deduplicated_conclusion(const TermBank& bank, std::vector<Literal>&& literals, Derivation derivation,
                                  std::vector<Inference>& out) {
  dedup_in_place(literals);
  Inference inference;
  inference.conclusion.literals = std::move(literals);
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
