#pragma once

#include <cstdint>

namespace kestrimund {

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

}  // namespace kestrimund
