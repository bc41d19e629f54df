#pragma once

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>

#include "selection/literal_selection.h"

namespace kestrimund {

// A run's time limit: whole seconds and the nanoseconds below one second.
struct RunTimeout {
  std::uint64_t seconds = 0;
  std::uint32_t nanoseconds = 0;  // below 1,000,000,000

  friend bool operator==(const RunTimeout&, const RunTimeout&) = default;
};

// The limits and switches of one saturation run. Its builder sets every
// field; the initial values here only keep a default-built record sane.
struct SaturationConfig {
  std::optional<std::uint64_t> max_clause_memory_mb;  // unset: no memory limit
  RunTimeout timeout;
  std::uint64_t max_clauses = 0;         // 0: no limit
  std::uint64_t max_iterations = 0;      // 0: no limit
  std::uint64_t max_clause_length = 100;  // derived clauses with more literals are not admitted
  bool enable_profiling = false;
  LiteralSelection literal_selection = LiteralSelection::All;
};

// The memory limit in bytes: the MiB figure shifted left by 20 bits, held at
// the largest 64-bit value when the shift would overflow (a huge limit must
// not wrap to a small one).
inline std::uint64_t memory_limit_bytes(std::uint64_t megabytes) {
  constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();
  if (megabytes > (kLargest >> 20)) return kLargest;
  return megabytes << 20;
}

inline bool memory_limit_reached(const SaturationConfig& config, std::uint64_t memory_estimate) {
  return config.max_clause_memory_mb && memory_estimate >= memory_limit_bytes(*config.max_clause_memory_mb);
}

// True when `elapsed` is strictly longer than the timeout: seconds compared
// first, then nanoseconds.
inline bool time_limit_exceeded(std::chrono::nanoseconds elapsed, const RunTimeout& timeout) {
  const std::int64_t count = elapsed.count() < 0 ? 0 : elapsed.count();
  const auto seconds = static_cast<std::uint64_t>(count / 1'000'000'000);
  const auto nanoseconds = static_cast<std::uint32_t>(count % 1'000'000'000);
  if (seconds != timeout.seconds) return seconds > timeout.seconds;
  return nanoseconds > timeout.nanoseconds;
}

}  // namespace kestrimund
