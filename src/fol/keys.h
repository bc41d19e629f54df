#pragma once

#include <cstdint>

// Keys of symbols and literals, and the hash mixers built on them. Every
// index, filter and table that files terms, literals or clauses by a 64-bit
// key takes its key from here, so that two places that must agree on a key
// cannot drift apart. The functions take the fields of a term node rather
// than the node, so that the term bank itself can hash with them.
//
// Several formulas below differ only in layout. Each is kept exactly: a key
// that collides more or less changes which candidates an index offers, and
// where candidates are visited by key order that would change the traces.

namespace kestrimund {

// 2^64 divided by the golden ratio: odd, with no regular bit pattern, so
// multiplying by it spreads a key's low bits into the high ones.
inline constexpr std::uint64_t kGoldenRatio64 = 0x9E3779B97F4A7C15ULL;

// The SplitMix64 finaliser: spreads every input bit over the whole word, so
// hashed keys can be cut into buckets or bit masks.
inline std::uint64_t hash_mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

// Folds `value` into `seed` by shifts and adds: cheap, order-sensitive, but
// leaves the result only partly mixed.
inline std::uint64_t hash_combine(std::uint64_t seed, std::uint64_t value) {
  return seed ^ (value + kGoldenRatio64 + (seed << 6) + (seed >> 2));
}

// hash_combine followed by half a finaliser round: the step of the term
// bank's structural hash, whose high half picks the table slot.
inline std::uint64_t hash_combine_spread(std::uint64_t seed, std::uint64_t value) {
  std::uint64_t h = hash_combine(seed, value);
  h ^= h >> 31;
  h *= 0xbf58476d1ce4e5b9ULL;
  return h ^ (h >> 29);
}

// Folds `value` into `seed` and finalises: every step fully mixed, for keys
// that are combined from several symbols and then compared or bucketed.
inline std::uint64_t hash_combine_mixed(std::uint64_t seed, std::uint64_t value) {
  return hash_mix(seed ^ (value + kGoldenRatio64));
}

// The top `bits` bits of a Fibonacci hash: a slot in a table of 2^bits.
inline std::uint64_t fibonacci_slot(std::uint64_t key, unsigned bits) { return (key * kGoldenRatio64) >> (64 - bits); }

// A symbol (name and arity) exactly and decodably: distinct for distinct
// (constant or function, name, arity), never 0, and the arity can be
// read back (exact_symbol_key_arity) to walk a flattened term.
inline std::uint64_t exact_symbol_key(bool is_function, std::uint64_t name, std::uint64_t arity) {
  const std::uint64_t function_bit = is_function ? (std::uint64_t{1} << 63) : 0;
  return function_bit | (arity << 32) | (name + 1);
}
inline std::uint32_t exact_symbol_key_arity(std::uint64_t key) {
  return static_cast<std::uint32_t>((key >> 32) & 0x7fffffffu);
}

// A symbol or a signed predicate in one key space: 2 bits of tag (0 constant,
// 1 function, 2 positive and 3 negative predicate), 30 bits of arity, 32 bits
// of name. The packing truncates the arity, which only merges keys.
inline std::uint64_t tagged_symbol_key(std::uint64_t tag, std::uint64_t name, std::uint64_t arity) {
  return (tag << 62) | ((arity & 0x3FFFFFFFULL) << 32) | (name & 0xFFFFFFFFULL);
}
inline std::uint64_t tagged_term_symbol_key(bool is_function, std::uint64_t name, std::uint64_t arity) {
  return tagged_symbol_key(is_function ? 1 : 0, name, arity);
}
inline std::uint64_t tagged_predicate_key(bool polarity, std::uint64_t name, std::uint64_t arity) {
  return tagged_symbol_key(polarity ? 2 : 3, name, arity);
}
// A tagged predicate key refined by the tagged key of the symbol on top of
// argument `position` (0 or 1).
inline std::uint64_t tagged_argument_key(std::uint64_t predicate_key, std::uint32_t position,
                                         std::uint64_t argument_key) {
  return hash_combine(predicate_key * kGoldenRatio64 + position, argument_key);
}

// A symbol with its kind (`kind` is the TermKind value) for hashed filters:
// distinct symbols may collide, which only weakens the filter.
inline std::uint64_t symbol_hash_key(std::uint64_t name, std::uint64_t arity, std::uint64_t kind) {
  return (name << 32) ^ (arity << 2) ^ kind;
}

// A signed predicate for hashed filters and lists: name in the high half,
// arity and polarity below; arities beyond 31 bits (which no bank can hold)
// are clamped so they cannot reach the name.
inline std::uint64_t literal_symbol_key(std::uint64_t name, std::uint64_t arity, bool polarity) {
  return (name << 32) | ((arity < 0x7fffffffu ? arity : 0x7fffffffu) << 1) | (polarity ? 1u : 0u);
}
// A hashed literal list refined by the symbol on top of argument `position`
// (`kind` is the TermKind value).
inline std::uint64_t literal_argument_key(std::uint64_t literal_list, std::uint64_t name, std::uint64_t arity,
                                          std::uint64_t kind, std::uint64_t position) {
  return hash_mix(literal_list ^ ((name << 32) | (arity << 3) | (kind << 1) | position));
}

}  // namespace kestrimund
