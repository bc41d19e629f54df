#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "fol/deadline.h"

namespace kestrimund {

// What a caller of the generating rules will take. A conclusion with more
// literals than max_literals, once repeated ones are removed, is recognised
// while it is built and not produced: the given-clause loop would refuse it
// anyway. With a deadline, a rule stops at the next pair of literals after
// it has passed and returns what it has; the caller asks the deadline to
// tell a complete result from a cut one.
struct ConclusionLimits {
  std::size_t max_literals = std::numeric_limits<std::size_t>::max();
  Deadline* deadline = nullptr;
  // Counts the conclusions recognised as too long and not built: they are
  // still conclusions the rule found, and the profile counts them as such.
  std::uint64_t* refused = nullptr;

  bool out_of_time() const { return deadline != nullptr && deadline->passed(); }
  void note_refused() const {
    if (refused != nullptr) ++*refused;
  }
};

}  // namespace kestrimund
