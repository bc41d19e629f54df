#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "fol/clause.h"
#include "fol/term.h"

namespace kestrimund {

// Cheap necessary conditions for "clause A subsumes clause B" under every
// subsumption test of the index: each literal of A meets a distinct literal
// of B of the same polarity, predicate and arity that is an instance of it.
// Hence A has at most as many literals of each (polarity, predicate, arity)
// as B, weighs at most as much, and every non-variable symbol of A occurs in
// B, and wherever a literal of A has a symbol on top of an argument, its
// partner has the same symbol there. An instance keeps every symbol
// occurrence and depth of its pattern, so A's literals of either polarity
// hold at most as many occurrences of any set of symbols as B's of that
// polarity, and none is deeper than B's deepest. Where two argument places
// of A (argument j of one literal, argument k of the same or another
// literal) hold one term t, their partners hold t's instance at the same
// places: B has two such places with one term, of the same literal keys.
// A filter that fails proves the exact test would fail too.
inline constexpr std::size_t kProfileWords = 4;

struct ClauseSignature {
  std::uint32_t literal_count = 0;
  std::uint64_t weight = 0;
  std::uint64_t literal_key_mask = 0;  // one bit per literal key, hashed
  std::uint64_t symbol_mask = 0;       // one bit per non-variable symbol, hashed
  // One bit per variable, hashed: clauses whose masks do not meet share no
  // variable (not a filter: the greedy test skips a check with it).
  std::uint64_t variable_mask = 0;
  // One bit per (literal key, argument position, symbol on top of that
  // argument) for the non-variable arguments among the first few, hashed.
  std::uint64_t argument_top_mask[2] = {0, 0};
  // One bit per pair of argument places (literal key, argument position)
  // holding the same term, hashed: how the literals' variables and terms
  // link them. Units have none (see compute_signature).
  std::uint64_t argument_link_mask = 0;
  // A feature vector: for each polarity, occurrences of non-variable
  // symbols below the atoms, summed in hashed buckets, and the greatest atom
  // depth, one byte each, saturating at 127 (see symbol_profile below).
  std::uint64_t symbol_profile[kProfileWords] = {};
  std::uint64_t key_offset = 0;        // where the sorted literal keys start in their pool
};

// What a literal of a subsumer and its partner must agree on before
// matching them is worth trying: an instance has the same polarity,
// predicate and arity, and at least as many symbols and as deep a tree.
struct LiteralShape {
  std::uint64_t key = 0;      // literal_key
  std::uint32_t symbols = 0;  // symbols and variables, saturated
  std::uint32_t depth = 0;    // saturated
};

inline bool may_match(const LiteralShape& pattern, const LiteralShape& instance) {
  return pattern.key == instance.key && pattern.symbols <= instance.symbols && pattern.depth <= instance.depth;
}

// Appends the shape of each literal, in order.
void describe_literals(const TermBank& bank, std::span<const Literal> literals, std::vector<LiteralShape>& shapes);

// Polarity, predicate name and arity packed into one number; equal for two
// compatible literals. Very large arities may share keys, which only weakens
// the filter.
std::uint64_t literal_key(const TermBank& bank, const Literal& literal);

// Fills `signature` (except key_offset) and appends the clause's literal keys,
// sorted ascending, to `keys`.
void compute_signature(const TermBank& bank, std::span<const Literal> literals, ClauseSignature& signature,
                       std::vector<std::uint64_t>& keys);

// False only when a clause with argument link mask `subsumer` cannot
// subsume one with mask `subsumed` (see above).
inline bool may_link(std::uint64_t subsumer, std::uint64_t subsumed) { return (subsumer & ~subsumed) == 0; }

// Sorted multiset inclusion of literal keys. Inline: may_subsume ends with
// it, for every candidate that passes the masks.
inline bool keys_included(std::span<const std::uint64_t> subsumer_keys, std::span<const std::uint64_t> subsumed_keys) {
  std::size_t j = 0;
  for (std::uint64_t key : subsumer_keys) {
    while (j < subsumed_keys.size() && subsumed_keys[j] < key) ++j;
    if (j == subsumed_keys.size() || subsumed_keys[j] != key) return false;
    ++j;
  }
  return true;
}

// False only when `subsumer` cannot subsume `subsumed` (see above); the key
// spans are the sorted literal keys of each. Inline: the general stage asks
// it of every candidate.
inline bool may_subsume(const ClauseSignature& subsumer, std::span<const std::uint64_t> subsumer_keys,
                        const ClauseSignature& subsumed, std::span<const std::uint64_t> subsumed_keys) {
  if (subsumer.literal_count > subsumed.literal_count || subsumer.weight > subsumed.weight) return false;
  if ((subsumer.literal_key_mask & ~subsumed.literal_key_mask) != 0) return false;
  if ((subsumer.symbol_mask & ~subsumed.symbol_mask) != 0) return false;
  // Each byte of the subsumer's profile at most the other's: adding the
  // high bit to the other's byte keeps the subtraction from borrowing
  // across bytes, and clears it exactly where the subsumer's byte is larger.
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  std::uint64_t within = kHighBits;
  for (std::size_t w = 0; w < kProfileWords; ++w) {
    within &= (subsumed.symbol_profile[w] | kHighBits) - subsumer.symbol_profile[w];
  }
  if (within != kHighBits) return false;
  if ((subsumer.argument_top_mask[0] & ~subsumed.argument_top_mask[0]) != 0 ||
      (subsumer.argument_top_mask[1] & ~subsumed.argument_top_mask[1]) != 0 ||
      !may_link(subsumer.argument_link_mask, subsumed.argument_link_mask)) {
    return false;
  }
  return keys_included(subsumer_keys, subsumed_keys);
}

}  // namespace kestrimund
