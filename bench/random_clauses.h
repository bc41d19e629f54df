#pragma once

// Random clauses of realistic size for the model benchmarks: 1 to 4
// literals over p/2, q/1, r/3 and equality, argument terms up to depth 3,
// random ages and roles.

#include <cstdint>
#include <random>
#include <vector>

#include "fol/clause.h"

namespace kestrimund::bench {

struct ClauseFactory {
  TermBank& bank;
  std::mt19937_64 rng;

  TermId term(int depth) {
    const int k = static_cast<int>(rng() % 10);
    if (depth == 0 || k < 3) {
      const char* const leaves[] = {"X", "Y", "Z", "a", "b", "c"};
      const char* leaf = leaves[rng() % 6];
      return leaf[0] >= 'a' ? bank.constant(leaf) : bank.variable(leaf);
    }
    if (k < 6) return bank.function("f", {term(depth - 1), term(depth - 1)});
    if (k < 8) return bank.function("g", {term(depth - 1)});
    return bank.function("h", {term(depth - 1), term(depth - 1), term(depth - 1)});
  }

  Clause clause(std::uint64_t id) {
    Clause c;
    c.id = id;
    c.age = rng() % 20000;
    c.role = static_cast<ClauseRole>(rng() % 5);
    const int literals = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < literals; ++i) {
      AtomId atom;
      switch (rng() % 4) {
        case 0: atom = bank.atom("p", {term(3), term(3)}); break;
        case 1: atom = bank.atom("q", {term(3)}); break;
        case 2: atom = bank.atom("r", {term(2), term(2), term(2)}); break;
        default: atom = bank.equation(term(3), term(3)); break;
      }
      c.literals.push_back({atom, rng() % 2 == 0});
    }
    return c;
  }
};

// A fixed batch of `size` random clauses with pointers for the embedders.
struct Batch {
  TermBank bank;
  std::vector<Clause> clauses;
  std::vector<const Clause*> refs;

  explicit Batch(std::size_t size) {
    ClauseFactory factory{bank, std::mt19937_64(42)};
    clauses.reserve(size);
    for (std::size_t i = 0; i < size; ++i) clauses.push_back(factory.clause(i));
    for (const Clause& c : clauses) refs.push_back(&c);
  }
};

}  // namespace kestrimund::bench
