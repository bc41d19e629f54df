// The time a run sets aside for converting its outcome: it grows with what
// the outcome holds, and a thread that gets little of a processor sets aside
// more by as much.
#include <gtest/gtest.h>

#include <chrono>

#include "saturation/conversion_reserve.h"

namespace kestrimund {
namespace {

using std::chrono::nanoseconds;
using Clock = ConversionReserve::Clock;

struct Outcome {
  std::uint64_t clauses = 0;
  OutcomeTexts texts;
};

Outcome size_of(std::uint64_t clauses, std::uint64_t text_bytes, std::uint64_t untexted_clauses = 0,
                std::uint64_t untexted_memory = 0) {
  return Outcome{clauses, OutcomeTexts{text_bytes, untexted_clauses, untexted_memory}};
}

nanoseconds estimate(const ConversionReserve& reserve, const Outcome& outcome) {
  return reserve.estimate(outcome.clauses, outcome.texts);
}

TEST(ConversionReserve, GrowsWithEveryPartOfTheOutcome) {
  ConversionReserve reserve;
  EXPECT_TRUE(reserve.observe(Clock::now()));  // measures the page fault cost
  EXPECT_GT(reserve.fault_nanoseconds_per_byte(), 0.0);
  EXPECT_EQ(estimate(reserve, Outcome{}), nanoseconds(0));
  const Outcome base = size_of(1000, 50'000, 100, 40'000);
  const nanoseconds at_base = estimate(reserve, base);
  EXPECT_GT(at_base, nanoseconds(0));
  const Outcome larger[] = {size_of(2000, 50'000, 100, 40'000), size_of(1000, 500'000, 100, 40'000),
                                size_of(1000, 50'000, 200, 40'000), size_of(1000, 50'000, 100, 400'000)};
  for (const Outcome& size : larger) EXPECT_GT(estimate(reserve, size), at_base);
  // Far beyond any run: no overflow.
  EXPECT_GT(estimate(reserve, size_of(~std::uint64_t{0}, ~std::uint64_t{0})), at_base);
}

// The samples carry the wall-clock instants they are given, so a second of
// wall clock in which the thread used next to no processor time reads as
// the lowest share, whatever the machine's speed.
TEST(ConversionReserve, ALowProcessorShareStretchesTheEstimate) {
  ConversionReserve reserve;
  const Clock::time_point start = Clock::now();
  reserve.observe(start);
  EXPECT_EQ(reserve.processor_share(), 1.0);
  const Outcome size = size_of(100'000, 20'000'000);
  const nanoseconds alone = estimate(reserve, size);
  EXPECT_FALSE(reserve.observe(start + std::chrono::milliseconds(50)));  // too soon after the first: no sample
  EXPECT_EQ(reserve.processor_share(), 1.0);
  EXPECT_TRUE(reserve.observe(start + std::chrono::seconds(1)));
  EXPECT_EQ(reserve.processor_share(), ConversionReserve::kLowestShare);
  const double stretch = static_cast<double>(estimate(reserve, size).count()) / static_cast<double>(alone.count());
  EXPECT_NEAR(stretch, 1 / ConversionReserve::kLowestShare, 1e-6);
}

}  // namespace
}  // namespace kestrimund
