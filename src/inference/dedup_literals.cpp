/*
 * Deduplicates its by-value copy in place and returns that same vector.
 */
#include "inference/dedup_literals.h"

#include "inference/rule_support.h"

namespace kestrimund {

std::vector<Literal> dedup_literals(std::vector<Literal> literals) {
  inference_detail::dedup_in_place(literals);
  return literals;
}

}  // namespace kestrimund
