#pragma once

// Random clauses for tests and benchmarks, from a shape that says which
// symbols occur and how often. The numbers come from a fixed generator of
// our own rather than the standard distributions, whose results differ
// between libraries: a seed draws the same clauses everywhere, so tests that
// pin results over random clauses (the golden traces) stay reproducible.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fol/clause.h"
#include "fol/substitution.h"
#include "fol/term.h"

namespace kestrimund::testing {

// An event that happens when a draw below `of` falls below `in`.
struct Odds {
  std::uint64_t in = 0;
  std::uint64_t of = 1;
};

// What random clauses look like. Entries repeated in a list are drawn more
// often.
struct ClauseShape {
  struct Function {
    std::string name;
    std::size_t arity;
  };
  struct Atom {
    std::string predicate;  // "=" draws an equation
    std::vector<int> argument_depths;
  };

  std::vector<std::string> variables;
  std::vector<std::string> constants;
  std::vector<Function> functions;
  // Of a leaf where a function could stand (depth 0 is always a leaf).
  // Without it, leaves and functions are drawn together, each entry as likely
  // as any other; a ground term draws no variable.
  std::optional<Odds> leaf{};
  std::vector<Atom> atoms;
  Odds negative;
  std::vector<std::size_t> lengths;  // literals per clause
  // Of a unit clause being ground: units with variables subsume much and can
  // starve the tests of a subsumption index.
  Odds ground_unit{};
};

class RandomClauses {
 public:
  RandomClauses(TermBank& bank, ClauseShape shape, std::uint64_t seed)
      : bank_(bank), shape_(std::move(shape)), state_(seed) {}

  // A number below `bound` (a 64-bit linear congruential step, high bits).
  std::uint64_t draw(std::uint64_t bound) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return (state_ >> 33) % bound;
  }
  // Odds of none draw nothing, so a shape that leaves them out keeps the
  // sequence of the other draws.
  bool happens(Odds odds) { return odds.in > 0 && draw(odds.of) < odds.in; }

  TermId variable() { return bank_.variable(shape_.variables[draw(shape_.variables.size())]); }

  TermId term(int depth, bool ground = false) {
    if (depth <= 0 || shape_.functions.empty()) return leaf(ground);
    const std::size_t leaves = leaf_count(ground);
    std::size_t k = 0;
    if (shape_.leaf) {
      if (happens(*shape_.leaf)) return leaf(ground);
      k = draw(shape_.functions.size());
    } else {
      k = draw(leaves + shape_.functions.size());
      if (k < leaves) return leaf_at(k, ground);
      k -= leaves;
    }
    const ClauseShape::Function& f = shape_.functions[k];
    // Arguments are drawn last first, as the clauses of the golden traces were.
    std::vector<TermId> args(f.arity);
    for (std::size_t i = f.arity; i > 0; --i) args[i - 1] = term(depth - 1, ground);
    return bank_.function(bank_.intern(f.name), args);
  }

  Literal literal(bool ground = false) {
    const bool positive = !happens(shape_.negative);
    const ClauseShape::Atom& a = shape_.atoms[draw(shape_.atoms.size())];
    std::vector<TermId> args(a.argument_depths.size());  // last first, as in term()
    for (std::size_t i = args.size(); i > 0; --i) args[i - 1] = term(a.argument_depths[i - 1], ground);
    if (a.predicate == "=") return {bank_.equation(args[0], args[1]), positive};
    return {bank_.atom(bank_.intern(a.predicate), args), positive};
  }

  Clause clause() {
    Clause c;
    const std::size_t length = shape_.lengths[draw(shape_.lengths.size())];
    const bool ground = length == 1 && happens(shape_.ground_unit);
    for (std::size_t i = 0; i < length; ++i) c.literals.push_back(literal(ground));
    return c;
  }

  std::vector<Clause> clauses(std::size_t count) {
    std::vector<Clause> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) out.push_back(clause());
    return out;
  }

  // A clause close to `base`, so that subsumption and matching succeed often:
  // its variables renamed or merged, some instantiated, literals added or
  // reordered.
  Clause variant_of(const Clause& base) {
    Clause c = base;
    switch (draw(5)) {
      case 0:  // rename or merge variables
        c = substitute(c, [&](TermId) { return variable(); });
        break;
      case 1:  // instantiate some variables
        c = substitute(c, [&](TermId v) { return draw(2) == 0 ? term(1) : v; });
        break;
      case 2:  // extend
        for (std::size_t i = 0, extra = 1 + draw(3); i < extra; ++i) c.literals.push_back(literal());
        break;
      case 3:  // reorder
        shuffle(c.literals);
        break;
      default:  // instantiate and extend
        c = substitute(c, [&](TermId v) { return draw(3) == 0 ? term(1) : v; });
        c.literals.push_back(literal());
        shuffle(c.literals);
        break;
    }
    return c;
  }

  template <typename T>
  void shuffle(std::vector<T>& items) {
    for (std::size_t i = items.size(); i > 1; --i) std::swap(items[i - 1], items[draw(i)]);
  }

 private:
  std::size_t leaf_count(bool ground) const {
    return (ground ? 0 : shape_.variables.size()) + shape_.constants.size();
  }
  TermId leaf(bool ground) { return leaf_at(draw(leaf_count(ground)), ground); }
  // The variables come first unless the term is ground.
  TermId leaf_at(std::size_t k, bool ground) {
    const std::size_t variables = ground ? 0 : shape_.variables.size();
    return k < variables ? bank_.variable(shape_.variables[k]) : bank_.constant(shape_.constants[k - variables]);
  }

  // Binds each variable of the shape to `value(variable)`.
  template <typename F>
  Clause substitute(const Clause& c, F&& value) {
    Substitution sigma;
    for (const std::string& name : shape_.variables) {
      const TermId v = bank_.variable(name);
      sigma.bind(v, value(v));
    }
    Clause out = c;
    for (Literal& l : out.literals) l = apply_substitution(bank_, l, sigma);
    return out;
  }

  TermBank& bank_;
  ClauseShape shape_;
  std::uint64_t state_;
};

}  // namespace kestrimund::testing
