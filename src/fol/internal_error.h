#pragma once

#include <stdexcept>
#include <string>

namespace kestrimund {

// Thrown when an invariant of the prover itself is broken (an index out of
// range, a malformed value reaching a rule). Never used for bad user input:
// that travels as the error text of a Result.
class InternalError : public std::logic_error {
 public:
  explicit InternalError(const std::string& what) : std::logic_error(what), message_(what) {}

  // The whole text; what() ends at the first NUL of an inserted name.
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

}  // namespace kestrimund
