#include "saturation/clause_features.h"

#include <algorithm>
#include <limits>

#include "fol/keys.h"
#include "fol/small_stack.h"

namespace kestrimund {

namespace {

constexpr std::uint32_t kTopPositions = 4;

// The symbol profile: bytes 0 to 14 of a polarity's half count symbol
// occurrences by bucket, byte 15 holds the greatest depth. Bytes saturate at
// 127 so that one subtraction per word compares eight of them at once.
constexpr std::size_t kHalfBytes = kProfileWords * 4;
constexpr std::uint8_t kByteLimit = 127;

void raise_byte(std::uint64_t* words, std::size_t byte, std::uint64_t to) {
  const unsigned shift = static_cast<unsigned>(byte % 8) * 8;
  const std::uint64_t current = (words[byte / 8] >> shift) & 0xffu;
  const std::uint64_t value = std::min<std::uint64_t>(to, kByteLimit);
  if (value > current) words[byte / 8] += (value - current) << shift;
}

void add_to_byte(std::uint64_t* words, std::size_t byte) {
  const unsigned shift = static_cast<unsigned>(byte % 8) * 8;
  if (((words[byte / 8] >> shift) & 0xffu) < kByteLimit) words[byte / 8] += std::uint64_t{1} << shift;
}

std::uint64_t symbol_key(const TermNode& node) {
  return symbol_hash_key(node.name, node.arity, static_cast<std::uint64_t>(node.kind));
}

// An argument of a literal packed into one number: its term above, its
// place (literal key and position, hashed to 32 bits) below, so that sorting
// the numbers groups the places of each term.
std::uint64_t argument_place(TermId term, std::uint64_t mixed_literal_key, std::uint32_t position) {
  const auto place = static_cast<std::uint32_t>((mixed_literal_key + position * kGoldenRatio64) >> 32);
  return (std::uint64_t{term.index} << 32) | place;
}

// Sets a bit for every two places holding one term. Every pair is
// counted however large its group: the subsumer's bits must all be set in
// its instances' masks, so none may be skipped; a full mask ends the work.
std::uint64_t pair_bit(std::uint64_t a, std::uint64_t b) {
  // Symmetric in the two places: either may come first.
  const std::uint64_t pair = (std::min(a, b) << 32) | std::max(a, b);
  return std::uint64_t{1} << ((pair * kGoldenRatio64) >> 58);
}

std::uint64_t argument_links(std::span<std::uint64_t> places) {
  std::uint64_t mask = 0;
  if (places.size() <= 16) {
    // Few places: comparing every two costs less than sorting.
    for (std::size_t i = 0; i < places.size(); ++i) {
      for (std::size_t j = i + 1; j < places.size(); ++j) {
        if ((places[i] >> 32) == (places[j] >> 32)) mask |= pair_bit(places[i] & 0xffffffffu, places[j] & 0xffffffffu);
      }
    }
    return mask;
  }
  std::sort(places.begin(), places.end());
  for (std::size_t first = 0; first < places.size();) {
    std::size_t end = first + 1;
    while (end < places.size() && (places[end] >> 32) == (places[first] >> 32)) ++end;
    for (std::size_t i = first; i < end; ++i) {
      for (std::size_t j = i + 1; j < end; ++j) mask |= pair_bit(places[i] & 0xffffffffu, places[j] & 0xffffffffu);
      if (mask == ~std::uint64_t{0}) return mask;
    }
    first = end;
  }
  return mask;
}

}  // namespace

std::uint64_t literal_key(const TermBank& bank, const Literal& literal) {
  const TermNode& atom = bank.node(literal.atom);
  return literal_symbol_key(atom.name, atom.arity, literal.polarity);
}

void describe_literals(const TermBank& bank, std::span<const Literal> literals, std::vector<LiteralShape>& shapes) {
  constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint32_t>::max();
  for (const Literal& literal : literals) {
    const TermNode& atom = bank.node(literal.atom);
    shapes.push_back({literal_symbol_key(atom.name, atom.arity, literal.polarity),
                      static_cast<std::uint32_t>(std::min(atom.symbol_count, kSaturated)), atom.depth});
  }
}

void compute_signature(const TermBank& bank, std::span<const Literal> literals, ClauseSignature& signature,
                       std::vector<std::uint64_t>& keys) {
  signature.literal_count = static_cast<std::uint32_t>(literals.size());
  signature.weight = 0;
  signature.literal_key_mask = 0;
  signature.symbol_mask = 0;
  signature.variable_mask = 0;
  signature.argument_top_mask[0] = signature.argument_top_mask[1] = 0;
  signature.argument_link_mask = 0;
  std::fill(std::begin(signature.symbol_profile), std::end(signature.symbol_profile), 0);
  std::size_t first_key = keys.size();
  SmallStack<TermId, 64> stack;
  constexpr std::size_t kInlinePlaces = 64;
  std::uint64_t inline_places[kInlinePlaces];
  std::vector<std::uint64_t> spilled_places;  // all places, once there are more than fit inline
  std::size_t next_place = 0;
  const auto add_place = [&](std::uint64_t place) {
    if (next_place < kInlinePlaces) [[likely]] {
      inline_places[next_place] = place;
    } else {
      if (spilled_places.empty()) spilled_places.assign(inline_places, inline_places + kInlinePlaces);
      spilled_places.push_back(place);
    }
    ++next_place;
  };
  for (const Literal& literal : literals) {
    std::uint64_t key = literal_key(bank, literal);
    keys.push_back(key);
    const std::uint64_t mixed_key = hash_mix(key);
    signature.literal_key_mask |= std::uint64_t{1} << (mixed_key & 63u);
    const TermNode& atom = bank.node(literal.atom);
    signature.weight += atom.symbol_count;
    for (std::uint32_t j = 0; j < atom.arity && j < kTopPositions; ++j) {
      const TermNode& argument = bank.node(atom.args[j]);
      if (argument.kind == TermKind::Variable) continue;
      // The place needs no mixing of its own: the symbol's hash is mixed.
      std::uint64_t bits = (mixed_key + j * kGoldenRatio64) ^ hash_mix(symbol_key(argument));
      signature.argument_top_mask[bits >> 63] |= std::uint64_t{1} << (bits & 63u);
    }
    const std::size_t half = literal.polarity ? kHalfBytes : 0;
    raise_byte(signature.symbol_profile, half + kHalfBytes - 1, atom.depth);
    for (std::uint32_t j = 0; j < atom.arity; ++j) {
      stack.push(atom.args[j]);
      if (literals.size() >= 2) add_place(argument_place(atom.args[j], mixed_key, j));
    }
    while (!stack.empty()) {
      const TermId t = stack.pop();
      const TermNode& node = bank.node(t);
      if (node.kind == TermKind::Variable) {
        signature.variable_mask |= std::uint64_t{1} << (t.index & 63u);
        continue;
      }
      const std::uint64_t mixed = hash_mix(symbol_key(node));
      signature.symbol_mask |= std::uint64_t{1} << (mixed & 63u);
      add_to_byte(signature.symbol_profile, half + mixed % (kHalfBytes - 1));
      for (std::uint32_t j = 0; j < node.arity; ++j) stack.push(node.args[j]);
    }
  }
  std::sort(keys.begin() + static_cast<std::ptrdiff_t>(first_key), keys.end());
  // A unit can be subsumed only by a unit or the empty clause: if units
  // all have no links, none is refused for them, and units cost nothing.
  if (literals.size() < 2) return;
  signature.argument_link_mask = argument_links(next_place > kInlinePlaces
                                                    ? std::span<std::uint64_t>(spilled_places)
                                                    : std::span<std::uint64_t>(inline_places, next_place));
}

}  // namespace kestrimund
