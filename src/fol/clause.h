#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "fol/term.h"

namespace kestrimund {

struct Literal {
  AtomId atom;
  bool polarity = true;  // true: positive

  friend bool operator==(const Literal&, const Literal&) = default;
};

enum class ClauseRole : std::uint8_t {
  Axiom = 0,
  Hypothesis = 1,
  Definition = 2,
  NegatedConjecture = 3,
  Derived = 4,
};

enum class InferenceRule : std::uint8_t {
  Input = 0,
  Resolution = 1,
  Factoring = 2,
  Superposition = 3,
  EqualityResolution = 4,
  EqualityFactoring = 5,
  Demodulation = 6,
};

// How a clause was obtained; only the premise slots its rule names mean
// anything (see derivation_premises).
struct Derivation {
  InferenceRule rule = InferenceRule::Input;
  std::uint64_t first = 0;
  std::uint64_t second = 0;

  friend bool operator==(const Derivation&, const Derivation&) = default;
};

struct Clause {
  std::optional<std::uint64_t> id;  // position in the owning clause list
  std::vector<Literal> literals;
  std::uint64_t age = 0;
  ClauseRole role = ClauseRole::Axiom;

  bool empty() const { return literals.empty(); }
};

// One conclusion of an inference rule or of demodulation.
struct Inference {
  Clause conclusion;
  Derivation derivation;
};

inline bool is_equation(const TermBank& bank, AtomId atom) { return bank.is_equation(atom); }

// 1 for the predicate (the equality sign included) plus the symbol count of
// the arguments; polarity adds nothing.
inline std::uint64_t literal_weight(const TermBank& bank, const Literal& literal) {
  return bank.node(literal.atom).symbol_count;
}
std::uint64_t clause_weight(const TermBank& bank, const Clause& clause);

bool is_tautology(const TermBank& bank, const Clause& clause);

std::vector<std::uint64_t> derivation_premises(const Derivation& derivation);
std::string_view rule_name(InferenceRule rule);
inline std::string_view rule_name(const Derivation& derivation) { return rule_name(derivation.rule); }
std::string_view role_name(ClauseRole role);

}  // namespace kestrimund

template <>
struct std::hash<kestrimund::Literal> {
  std::size_t operator()(const kestrimund::Literal& l) const noexcept {
    return std::hash<std::uint32_t>()(l.atom.index * 2u + (l.polarity ? 1u : 0u));
  }
};
