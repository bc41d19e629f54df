#pragma once

#include <algorithm>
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
  // Where the timeout counts from: the caller's start when set, so that the
  // work before the loop (building the state, loading a model) and after it
  // (converting the outcome) counts too; otherwise the loop's start.
  std::optional<std::chrono::steady_clock::time_point> clock_start;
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

// The instant `timeout` after `start`, which time_limit_exceeded calls
// exceeded from its first nanosecond on; none when it lies beyond the
// clock's range (such a limit never ends a run).
inline std::optional<std::chrono::steady_clock::time_point> deadline_after(std::chrono::steady_clock::time_point start,
                                                                          const RunTimeout& timeout) {
  using Clock = std::chrono::steady_clock;
  // A start before the clock's epoch leaves at least the room after the epoch.
  const Clock::time_point from = std::max(start, Clock::time_point{});
  const auto room = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::time_point::max() - from).count();
  if (room < 0 || timeout.seconds > static_cast<std::uint64_t>(room / 1'000'000'000)) return std::nullopt;
  const auto total = static_cast<std::int64_t>(timeout.seconds) * 1'000'000'000 + timeout.nanoseconds;
  if (total > room) return std::nullopt;
  return start + std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(total));
}

}  // namespace kestrimund
