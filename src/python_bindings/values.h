#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "python_bindings/portable_clause.h"

namespace kestrimund::python {

// The values behind the module's small classes; each object owns a copy.

struct ClauseInfoValue {
  std::uint64_t clause_id = 0;
  std::string clause_string;
  std::uint64_t num_literals = 0;
  std::vector<std::string> literal_strings;
  bool is_unit = false;
  bool is_horn = false;
  bool is_equality = false;
  std::uint64_t weight = 0;
  std::vector<std::string> variables;
  std::uint64_t age = 0;
  std::string role;
  bool is_goal = false;
};

struct InferenceResultValue {
  std::string clause_string;
  std::vector<std::uint64_t> parent_ids;
  std::string rule_name;
  PortableClause conclusion;  // no attribute: add_inference takes it back
};

// Also the store's own record of how a clause was derived.
struct ProofStepValue {
  std::uint64_t clause_id = 0;
  std::string clause_string;
  std::vector<std::uint64_t> parent_ids;
  std::string rule_name;
};

struct TrainingExampleValue {
  std::uint64_t clause_idx = 0;
  std::uint8_t label = 0;
};

}  // namespace kestrimund::python
