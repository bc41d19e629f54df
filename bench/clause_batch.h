#pragma once

// A fixed batch of random clauses of realistic size for the model
// benchmarks: 1 to 4 literals over p/2, q/1, r/3 and equality, argument terms
// up to depth 3, random ages and roles.

#include <cstdint>
#include <vector>

#include "fol/clause.h"
#include "../tests/cpp/random_clauses.h"

namespace kestrimund::bench {

inline testing::ClauseShape batch_shape() {
  return {
      .variables = {"X", "Y", "Z"},
      .constants = {"a", "b", "c"},
      .functions = {{"f", 2}, {"f", 2}, {"f", 2}, {"g", 1}, {"g", 1}, {"h", 3}, {"h", 3}},
      .leaf = testing::Odds{3, 10},
      .atoms = {{"p", {3, 3}}, {"q", {3}}, {"r", {2, 2, 2}}, {"=", {3, 3}}},
      .negative = {1, 2},
      .lengths = {1, 2, 3, 4},
  };
}

// `size` clauses with pointers for the embedders.
struct Batch {
  TermBank bank;
  std::vector<Clause> clauses;
  std::vector<const Clause*> refs;

  explicit Batch(std::size_t size) {
    testing::RandomClauses random(bank, batch_shape(), 42);
    clauses.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
      Clause c = random.clause();
      c.id = i;
      c.age = random.draw(20000);
      c.role = static_cast<ClauseRole>(random.draw(5));
      clauses.push_back(std::move(c));
    }
    for (const Clause& c : clauses) refs.push_back(&c);
  }
};

}  // namespace kestrimund::bench
