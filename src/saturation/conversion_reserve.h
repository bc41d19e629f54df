#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace kestrimund {

// The clause texts of a run, as far as converting its outcome costs: the
// bytes of the texts made so far, and the clauses whose text is made only at
// the end, with their memory estimate (text length follows term size).
struct OutcomeTexts {
  std::uint64_t text_bytes = 0;
  std::uint64_t untexted_clauses = 0;
  std::uint64_t untexted_memory = 0;
};

// The time that converting a run's outcome takes: the missing texts, the
// steps and the trace JSON in the loop's thread, then the caller's values
// (the trace as a str) and the release of the run's state. A run with a
// timeout ends its search that much before the deadline, so that the whole
// call returns at the timeout.
//
// Two costs make it up. Processor work per clause and per byte of trace
// JSON, as measured on an idle machine (bench/bench_run_timeout.py). And
// the first touch of fresh memory, which the outcome needs several times
// the JSON's size of: a page fault costs from well under a microsecond on
// bare metal to tens of microseconds in some virtual machines, so it is
// measured as the run goes, by touching a small fresh mapping now and then.
// A loaded machine gives the conversion only part of a processor: both
// costs are divided by the share of a processor that the loop's thread had
// over about the last second.
class ConversionReserve {
 public:
  using Clock = std::chrono::steady_clock;

  // Processor work of the conversion beside the faults on its large texts:
  // per clause with a text (its step, its values, the release of its index
  // entries), per clause whose text is still to be made (mostly
  // intermediate rewrites, which no index holds: making the text is most of
  // it), and per byte of trace JSON.
  static constexpr std::uint64_t kNanosecondsPerTextedClause = 3'500;
  static constexpr std::uint64_t kNanosecondsPerUntextedClause = 5'000;
  static constexpr std::uint64_t kPicosecondsPerJsonByte = 1'000;
  // The trace JSON: each clause's text, quoted, and its records.
  static constexpr std::uint64_t kJsonBytesPerClause = 140;
  static constexpr std::uint64_t kMemoryEstimatePerTextByte = 8;
  // Fresh memory: the JSON text and the str built from it (two bytes a
  // character, since clauses join their literals with "∨"), and the texts
  // still to be made.
  static constexpr std::uint64_t kFreshBytesPerJsonByte = 3;
  // The share is not believed below this: a thread that waits (for a
  // model's worker threads, say) is not a thread that is denied a processor.
  static constexpr double kLowestShare = 0.1;

  // Takes a sample of the calling thread's processor time when the last one
  // is at least kSampleInterval old, and measures the page fault cost at
  // the first sample (three times) and every kSamples-th after it. Answers
  // whether it took a sample: the estimate changes only then, but for the
  // growth of the outcome, which a tenth of a second adds little to. Call it
  // from the loop's thread only.
  bool observe(Clock::time_point now);

  // The share of a processor the thread had over the samples kept, in
  // [kLowestShare, 1]; 1 until two samples lie far enough apart.
  double processor_share() const;
  // Processor time per byte of fresh memory touched, the least of the last
  // few measurements (0 before the first).
  double fault_nanoseconds_per_byte() const { return fault_ns_per_byte_; }

  // The wall-clock time to set aside for converting an outcome of `clauses`
  // clauses with the texts `texts`.
  std::chrono::nanoseconds estimate(std::uint64_t clauses, const OutcomeTexts& texts) const;

 private:
  struct Sample {
    Clock::time_point wall;
    std::chrono::nanoseconds processor;
  };
  static constexpr auto kSampleInterval = std::chrono::milliseconds(100);
  static constexpr std::size_t kSamples = 10;  // the window: about a second
  static constexpr std::size_t kProbeBytes = std::size_t{512} << 10;
  // Probes scatter widely where faults are costly, and upwards (whatever
  // disturbs one makes it slower): the figure is the least of the last few.
  static constexpr std::size_t kProbesKept = 5;

  void measure_fault_cost();

  std::array<Sample, kSamples> samples_{};
  std::size_t taken_ = 0;  // samples taken so far; the newest is at (taken_ - 1) % kSamples
  std::array<double, kProbesKept> probes_{};
  std::size_t probes_taken_ = 0;
  double fault_ns_per_byte_ = 0;
};

}  // namespace kestrimund
