#pragma once

#include <chrono>
#include <optional>

namespace kestrimund {

// An optional monotonic instant after which reading and conversion give up.
using LoadDeadline = std::optional<std::chrono::steady_clock::time_point>;

// Strictly later than the deadline: the instant itself is still in time.
inline bool deadline_passed(const LoadDeadline& deadline) {
  return deadline && std::chrono::steady_clock::now() > *deadline;
}

}  // namespace kestrimund
