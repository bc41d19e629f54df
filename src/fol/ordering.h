#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

#include "fol/small_stack.h"
#include "fol/term.h"

namespace kestrimund {

enum class TermOrdering : std::uint8_t { Greater = 0, Less = 1, Equal = 2, Incomparable = 3 };

// A Knuth-Bendix ordering. Every user builds it with empty maps, so in effect
// every symbol and variable weighs 1 and ties fall to the symbol names; the
// maps are honoured all the same when they are filled.
class KnuthBendixOrdering {
 public:
  std::unordered_map<std::string, std::uint64_t> symbol_weights;  // missing: 1
  std::unordered_map<std::string, std::uint64_t> precedence;      // missing: 0
  std::uint64_t variable_weight = 1;

  std::uint64_t weight(const TermBank& bank, TermId t) const;
  // The ordering of s relative to t: Greater means s > t.
  TermOrdering compare(const TermBank& bank, TermId s, TermId t) const;
  TermOrdering tie_break(const TermBank& bank, TermId s, TermId t) const;
  // True when compare(lσ, rσ) is Greater for every substitution σ, decided
  // on l and r alone: with unit weights, l weighs more than r and holds each
  // variable at least as often, and a substitution adds at least as much to
  // lσ as to rσ in weight and in every variable's count. False says nothing.
  bool greater_in_every_instance(const TermBank& bank, TermId l, TermId r) const;

 private:
  // Which term holds every variable of the other at least as often.
  struct Covering {
    bool s_covers_t;
    bool t_covers_s;
  };
  struct OpenComparison;

  TermOrdering compare_uncached(const TermBank& bank, TermId s, TermId t) const;
  // The answer when weights or variables decide, else the covering that
  // qualifies the tie.
  std::variant<TermOrdering, Covering> by_weight(const TermBank& bank, TermId s, TermId t) const;
  static TermOrdering with_tie(Covering covering, TermOrdering tie);
  // compare() for terms too deep to recurse into: the open comparisons wait
  // in an explicit stack.
  TermOrdering compare_deep(const TermBank& bank, TermId s, TermId t) const;
  // The answer of compare(s, t) when it needs no argument pair, else
  // nothing, with the comparison pushed on `open`.
  std::optional<TermOrdering> start(const TermBank& bank, TermId s, TermId t,
                                    SmallStack<OpenComparison, 16>& open) const;
  TermOrdering remembered(const TermBank& bank, TermId s, TermId t, TermOrdering result) const;
  bool unit_weights() const { return symbol_weights.empty() && variable_weight == 1; }
  // Only the default ordering's answers are remembered in the bank.
  bool remembers() const { return unit_weights() && precedence.empty(); }
  static constexpr std::uint32_t kRecursionLevels = 512;
  // -1, 0 or 1 by precedence, then by the names byte by byte.
  int compare_symbols(const TermBank& bank, NameId a, NameId b) const;
};

}  // namespace kestrimund
