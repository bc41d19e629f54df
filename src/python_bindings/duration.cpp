/*
 * Turns a float count of seconds into whole seconds and nanoseconds by exact integer arithmetic on
 * the double's bit pattern, and adds such a duration to a steady-clock instant with overflow
 * checks. Both functions report out-of-range input with InternalError.
 */
#include "python_bindings/duration.h"

#include <bit>
#include <cmath>
#include <limits>

#include "fol/internal_error.h"

namespace kestrimund::python {

namespace {

constexpr std::uint64_t kNanosPerSecond = 1'000'000'000;

[[noreturn]] void too_big_or_nan() {
  throw InternalError("cannot convert float seconds to Duration: value is either too big or NaN");
}

}  // namespace

SecondsAndNanos duration_from_seconds(double seconds) {
  if (std::isnan(seconds)) too_big_or_nan();
  if (seconds < 0) throw InternalError("cannot convert float seconds to Duration: value is negative");
  if (seconds == 0) return {};
  // Exact arithmetic on the binary form: value = mantissa * 2^exponent.
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(seconds);
  // The 11-bit exponent field; all ones marks infinity or NaN, and NaN was already rejected above.
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  if (biased == 0x7FF) too_big_or_nan();
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  // 1075 is the bias 1023 plus the 52 fraction bits. For 1.5, biased is 1023, so exponent is -52
  // and mantissa (with the implicit bit) is 3·2^51.
  int exponent = biased - 1075;
  // Subnormals have no implicit leading bit and a fixed exponent.
  if (biased == 0) {
    exponent = -1074;
  } else {
    mantissa |= std::uint64_t{1} << 52;
  }
  if (exponent >= 0) {
    if (exponent > 11) too_big_or_nan();  // mantissa has 53 bits: 2^64 or more
    return {mantissa << exponent, 0};
  }
  const int shift = -exponent;
  // Shifting a 64-bit value by 64 or more is undefined; the whole part is zero then anyway.
  std::uint64_t whole = shift >= 64 ? 0 : mantissa >> shift;
  // Fraction scaled to nanoseconds, rounded half to even.
  using u128 = unsigned __int128;
  const u128 fraction = shift >= 64 ? u128(mantissa) : u128(mantissa & ((std::uint64_t{1} << shift) - 1));
  std::uint64_t nanos = 0;
  // For 1.5: shift 52, fraction 2^51, scaled 2^51·1e9, quotient 5e8, remainder 0, so nanos is 5e8.
  // From shift 120 on, scaled stays below 2^83 while half would be at least 2^119, so nanos stays
  // 0 and the shift by shift-1 never leaves range.
  if (shift < 120) {
    const u128 scaled = fraction * kNanosPerSecond;
    const u128 quotient = scaled >> shift;
    const u128 remainder = scaled - (quotient << shift);
    const u128 half = u128(1) << (shift - 1);
    nanos = static_cast<std::uint64_t>(quotient);
    if (remainder > half || (remainder == half && (nanos & 1) == 1)) ++nanos;
  }
  // Rounding up can reach a full second, as for 0.9999999999; the carry moves into whole, which
  // must not wrap.
  if (nanos == kNanosPerSecond) {
    nanos = 0;
    if (whole == std::numeric_limits<std::uint64_t>::max()) too_big_or_nan();
    ++whole;
  }
  return {whole, static_cast<std::uint32_t>(nanos)};
}

std::chrono::steady_clock::time_point deadline_after(std::chrono::steady_clock::time_point now,
                                                     SecondsAndNanos duration) {
  using Clock = std::chrono::steady_clock;
  using Rep = Clock::duration::rep;
  static_assert(std::is_same_v<Clock::period, std::nano>);
  const Rep limit = std::numeric_limits<Rep>::max();
  const Rep start = now.time_since_epoch().count();
  const auto overflow = [] { throw InternalError("overflow when adding duration to instant"); };
  // Bounds seconds so that seconds * 1e9 stays within Rep.
  if (duration.seconds > static_cast<std::uint64_t>(limit) / kNanosPerSecond) overflow();
  const Rep span = static_cast<Rep>(duration.seconds * kNanosPerSecond) + static_cast<Rep>(duration.nanos);
  // start > limit - span means the sum would pass the clock's maximum.
  if (span < 0 || start > limit - span) overflow();
  return now + Clock::duration(span);
}

}  // namespace kestrimund::python
