/*
 * Sums literal weights into clause weights, detects tautologies, and maps derivation rules and
 * clause roles to their premises and names. Tautology detection compares atom handles directly,
 * relying on the term bank's hash-consing to make equal atoms and equal terms the same handle. The
 * three switch functions throw InternalError for an enumerator value outside the declared ones.
 */
#include "fol/clause.h"

#include <unordered_map>

#include "fol/internal_error.h"

namespace kestrimund {

// An empty clause weighs 0.
std::uint64_t clause_weight(const TermBank& bank, const Clause& clause) {
  std::uint64_t total = 0;
  for (const Literal& l : clause.literals) total += literal_weight(bank, l);
  return total;
}

bool is_tautology(const TermBank& bank, const Clause& clause) {
  const auto& lits = clause.literals;
  // Hash-consing makes equal atoms the same handle. Short clauses are
  // searched pairwise; long ones (an input clause may have thousands of
  // literals) through a map from atom to the polarities seen.
  constexpr std::size_t kPairwiseLimit = 32;
  // At most 32 literals gives at most 496 pairs, cheaper than building a map.
  if (lits.size() <= kPairwiseLimit) {
    for (std::size_t i = 0; i < lits.size(); ++i) {
      for (std::size_t j = i + 1; j < lits.size(); ++j) {
        if (lits[i].atom == lits[j].atom && lits[i].polarity != lits[j].polarity) return true;
      }
    }
  } else {
    // Trace ~p then p on the same atom index: the first sets bit 0 (1), the second ORs bit 1 to
    // give 3, which means both polarities were seen.
    std::unordered_map<std::uint32_t, std::uint8_t> polarities;  // bit 0 negative, bit 1 positive
    polarities.reserve(lits.size());
    for (const Literal& l : lits) {
      std::uint8_t& seen = polarities[l.atom.index];
      seen |= l.polarity ? 2 : 1;
      if (seen == 3) return true;
    }
  }
  // A positive equation with identical sides, s = s, is a tautology; a negative s != s is not
  // treated as one here.
  for (const Literal& l : lits) {
    if (l.polarity && bank.is_equation(l.atom)) {
      auto args = bank.args(l.atom);
      if (args[0] == args[1]) return true;
    }
  }
  return false;
}

// Only the returned slots are meaningful: none for Input, first for the single-premise rules,
// first and second for the two-premise ones.
std::vector<std::uint64_t> derivation_premises(const Derivation& d) {
  switch (d.rule) {
    case InferenceRule::Input:
      return {};
    case InferenceRule::Factoring:
    case InferenceRule::EqualityResolution:
    case InferenceRule::EqualityFactoring:
      return {d.first};
    case InferenceRule::Resolution:
    case InferenceRule::Superposition:
    case InferenceRule::Demodulation:
      return {d.first, d.second};
  }
  throw InternalError("unknown inference rule");
}

std::string_view rule_name(InferenceRule rule) {
  switch (rule) {
    case InferenceRule::Input: return "Input";
    case InferenceRule::Resolution: return "Resolution";
    case InferenceRule::Factoring: return "Factoring";
    case InferenceRule::Superposition: return "Superposition";
    case InferenceRule::EqualityResolution: return "EqualityResolution";
    case InferenceRule::EqualityFactoring: return "EqualityFactoring";
    case InferenceRule::Demodulation: return "Demodulation";
  }
  throw InternalError("unknown inference rule");
}

std::string_view role_name(ClauseRole role) {
  switch (role) {
    case ClauseRole::Axiom: return "axiom";
    case ClauseRole::Hypothesis: return "hypothesis";
    case ClauseRole::Definition: return "definition";
    case ClauseRole::NegatedConjecture: return "negated_conjecture";
    case ClauseRole::Derived: return "derived";
  }
  throw InternalError("unknown clause role");
}

}  // namespace kestrimund
