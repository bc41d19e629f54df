#pragma once

#include <chrono>
#include <cstdint>

namespace kestrimund {

// The steady-clock instant by which a piece of work must end. Hot loops may
// ask passed() at every step: the clock is read only at every kStride-th
// ask, so asking costs about a decrement, and the first kStride - 1 asks
// never read it (a short loop always runs to its end). passed_now() reads
// the clock at once. Once passed, a deadline stays passed.
class Deadline {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::uint32_t kStride = 32;

  Deadline() = default;  // never passes
  explicit Deadline(Clock::time_point at) : at_(at), bounded_(true) {}

  bool passed() {
    if (passed_) return true;
    if (!bounded_ || --countdown_ != 0) return false;
    return read_clock();
  }
  bool passed_now() {
    if (passed_) return true;
    return bounded_ && read_clock();
  }
  // Moves the instant, earlier or later, unless it has passed already.
  void reschedule(Clock::time_point at) {
    if (bounded_ && !passed_) at_ = at;
  }
  bool bounded() const { return bounded_; }
  Clock::time_point at() const { return at_; }

 private:
  bool read_clock() {
    countdown_ = kStride;
    passed_ = Clock::now() > at_;
    return passed_;
  }

  Clock::time_point at_{};
  bool bounded_ = false;
  bool passed_ = false;
  std::uint32_t countdown_ = kStride;
};

}  // namespace kestrimund
