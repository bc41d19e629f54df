#pragma once

#include <chrono>
#include <cstdint>

namespace kestrimund::python {

struct SecondsAndNanos {
  std::uint64_t seconds = 0;
  std::uint32_t nanos = 0;  // below 1e9
};

// Seconds given as a double, rounded to the nearest nanosecond (ties to
// even, -0.0 is zero). A negative value, NaN, or 2^64 seconds or more is a
// broken invariant (InternalError with the texts callers rely on).
SecondsAndNanos duration_from_seconds(double seconds);

// now + duration on the monotonic clock; InternalError when the sum leaves
// the clock's range.
std::chrono::steady_clock::time_point deadline_after(std::chrono::steady_clock::time_point now,
                                                     SecondsAndNanos duration);

}  // namespace kestrimund::python
