#pragma once

#include <cstdint>

namespace kestrimund {

// The generator both clause selectors draw from: a 64-bit linear
// congruential generator (state * 6364136223846793005 + 1, modulo 2^64)
// whose draw is the top 31 bits of the new state scaled into [0, 1).
class SelectionRng {
 public:
  static constexpr std::uint64_t kSeed = 12345;
  static constexpr std::uint64_t kMultiplier = 6364136223846793005ULL;
  static constexpr std::uint64_t kIncrement = 1;

  explicit SelectionRng(std::uint64_t seed = kSeed) : state_(seed) {}

  // Advances the state once and answers (state >> 33) * 2^-31.
  double next_uniform() {
    state_ = state_ * kMultiplier + kIncrement;  // unsigned arithmetic wraps modulo 2^64
    return static_cast<double>(state_ >> 33) * (1.0 / 2147483648.0);
  }

  std::uint64_t state() const { return state_; }

 private:
  std::uint64_t state_;
};

}  // namespace kestrimund
