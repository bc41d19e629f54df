/*
 * Estimates how long converting a run's outcome will take on this thread. Each call to observe
 * that is at least kSampleInterval after the last records wall and thread processor time into a
 * ring of kSamples, and at every turn of the ring it measures the cost of faulting in fresh
 * memory. processor_share compares the ring's oldest and newest samples, and estimate divides the
 * summed per-clause, per-byte and fault costs by that share.
 */
#include "saturation/conversion_reserve.h"

#include <sys/mman.h>
#include <time.h>

#include <algorithm>
#include <cstring>

namespace kestrimund {

namespace {

// A failed read gives zero; processor_share treats the resulting non-positive difference as a full
// share.
std::chrono::nanoseconds thread_processor_time() {
  timespec now{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return std::chrono::nanoseconds(0);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace

bool ConversionReserve::observe(Clock::time_point now) {
  // Returns false when the newest sample is younger than kSampleInterval, so nothing is recorded.
  if (taken_ > 0 && now - samples_[(taken_ - 1) % kSamples].wall < kSampleInterval) return false;
  // True when taken_ is 0, kSamples, 2·kSamples and so on.
  if (taken_ % kSamples == 0) {
    // Three at the start, so that one disturbed probe does not set the
    // first estimates.
    const int probes = taken_ == 0 ? 3 : 1;
    for (int k = 0; k < probes; ++k) measure_fault_cost();
  }
  samples_[taken_ % kSamples] = Sample{now, thread_processor_time()};
  ++taken_;
  return true;
}

void ConversionReserve::measure_fault_cost() {
  void* mapping = mmap(nullptr, kProbeBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // Without room for the probe (an address-space limit), the last figure stands.
  if (mapping == MAP_FAILED) return;
  const auto before = thread_processor_time();
  std::memset(mapping, 1, kProbeBytes);
  const auto spent = thread_processor_time() - before;
  munmap(mapping, kProbeBytes);
  // The smallest of the last kProbesKept figures is used, so one slow probe does not raise it.
  probes_[probes_taken_++ % kProbesKept] = static_cast<double>(spent.count()) / static_cast<double>(kProbeBytes);
  const std::size_t count = std::min(probes_taken_, kProbesKept);
  fault_ns_per_byte_ = *std::min_element(probes_.begin(), probes_.begin() + static_cast<std::ptrdiff_t>(count));
}

double ConversionReserve::processor_share() const {
  if (taken_ < 2) return 1.0;
  const Sample& newest = samples_[(taken_ - 1) % kSamples];
  // Before the ring is full, slot 0; after that, the slot written next. With 4 slots and taken_ 6,
  // newest is slot 1 and oldest slot 2.
  const Sample& oldest = samples_[taken_ < kSamples ? 0 : taken_ % kSamples];
  const auto wall = std::chrono::duration_cast<std::chrono::nanoseconds>(newest.wall - oldest.wall).count();
  const auto processor = (newest.processor - oldest.processor).count();
  if (wall <= 0 || processor <= 0) return 1.0;
  return std::clamp(static_cast<double>(processor) / static_cast<double>(wall), kLowestShare, 1.0);
}

std::chrono::nanoseconds ConversionReserve::estimate(std::uint64_t clauses, const OutcomeTexts& texts) const {
  const double json_bytes = static_cast<double>(texts.text_bytes) +
                            static_cast<double>(texts.untexted_memory) / kMemoryEstimatePerTextByte +
                            static_cast<double>(clauses) * kJsonBytesPerClause;
  // The min keeps the subtraction from wrapping when untexted_clauses exceeds clauses.
  const std::uint64_t texted_clauses = clauses - std::min(texts.untexted_clauses, clauses);
  const double work_ns = static_cast<double>(texted_clauses) * kNanosecondsPerTextedClause +
                         static_cast<double>(texts.untexted_clauses) * kNanosecondsPerUntextedClause +
                         json_bytes * kPicosecondsPerJsonByte / 1000;
  const double fresh_bytes = json_bytes * kFreshBytesPerJsonByte +
                            static_cast<double>(texts.untexted_memory) / kMemoryEstimatePerTextByte;
  // A share of 0.5 doubles the estimate; kLowestShare bounds that growth.
  const double total_ns = (work_ns + fresh_bytes * fault_ns_per_byte_) / processor_share();
  // Held far beyond any real run, so that the conversion to an integer cannot overflow.
  return std::chrono::nanoseconds(static_cast<std::int64_t>(std::min(total_ns, 1e18)));
}

}  // namespace kestrimund
