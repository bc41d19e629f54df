#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "fol/internal_error.h"
#include "parser/deadline.h"
#include "parser/formula.h"

namespace kestrimund {

// How a node is put back together from the values of its children: its
// negation, connective or quantifier.
struct FormulaShape {
  enum class Kind : std::uint8_t { Not, Binary, Quantified };
  Kind kind = Kind::Not;
  Connective connective = Connective::And;
  Quantifier quantifier = Quantifier::Forall;
  NameId variable = 0;

  static FormulaShape negation() { return {}; }
  static FormulaShape binary(Connective c) { return {Kind::Binary, c, Quantifier::Forall, 0}; }
  static FormulaShape quantified(Quantifier q, NameId v) { return {Kind::Quantified, Connective::And, q, v}; }
};

// The node of `shape` over `children` (one, or two for Binary).
Formula assemble(const FormulaShape& shape, std::span<Formula> children);

inline Formula take(std::unique_ptr<Formula>& child) { return std::move(*child); }

template <typename Rules>
class RebuildSteps;

// Rebuilds a tree bottom-up on explicit stacks, so that the depth of a
// formula costs no call stack. `Rules` supplies
//   Item  - what is rebuilt (a formula, perhaps with what is passed down),
//   Join  - what combines the values of an item's children,
//   Value - what an item becomes,
//   void expand(Item&, RebuildSteps<Rules>&)  - decides each item, and
//   Value join(Join, std::span<Value>)         - combines, left to right.
// Items are expanded in depth-first, left-to-right order and joins happen in
// post-order, so side effects of the rules (fresh symbols, scopes) follow
// the formula's reading order. Returns nullopt when `deadline` passes or the
// rules give up.
template <typename Rules>
std::optional<typename Rules::Value> rebuild_post_order(typename Rules::Item root, Rules& rules,
                                                        const LoadDeadline& deadline = std::nullopt);

template <typename Rules>
class RebuildSteps {
 public:
  using Item = typename Rules::Item;
  using Join = typename Rules::Join;
  using Value = typename Rules::Value;

  // The item is done: `value` goes to its parent.
  void finish(Value value) { values_.push_back(std::move(value)); }
  // The item is rebuilt as `item` instead.
  void replace(Item item) { work_.emplace_back(std::in_place_index<0>, std::move(item)); }
  // The item's value is `join` over the value of `child`.
  void descend(Join join, Item child) {
    work_.emplace_back(std::in_place_index<1>, Pending{std::move(join), 1});
    replace(std::move(child));
  }
  // The item's value is `join` over the values of `left` and `right`.
  void descend(Join join, Item left, Item right) {
    work_.emplace_back(std::in_place_index<1>, Pending{std::move(join), 2});
    replace(std::move(right));
    replace(std::move(left));
  }
  // Ends the rebuild without a value.
  void give_up() { gave_up_ = true; }

 private:
  struct Pending {
    Join join;
    std::size_t arity;
  };

  friend std::optional<Value> rebuild_post_order<Rules>(Item root, Rules& rules, const LoadDeadline& deadline);

  std::vector<std::variant<Item, Pending>> work_;
  std::vector<Value> values_;
  bool gave_up_ = false;
};

template <typename Rules>
std::optional<typename Rules::Value> rebuild_post_order(typename Rules::Item root, Rules& rules,
                                                        const LoadDeadline& deadline) {
  using Value = typename Rules::Value;
  // Reading the clock costs about as much as a small allocation; a few dozen
  // steps between readings keep the overrun far below a millisecond.
  constexpr std::size_t kStepsPerClockReading = 32;
  RebuildSteps<Rules> steps;
  steps.replace(std::move(root));
  for (std::size_t count = 0; !steps.work_.empty(); ++count) {
    if (count % kStepsPerClockReading == 0 && deadline_passed(deadline)) return std::nullopt;
    if (auto* item = std::get_if<0>(&steps.work_.back())) {
      auto taken = std::move(*item);
      steps.work_.pop_back();
      rules.expand(taken, steps);
      if (steps.gave_up_) return std::nullopt;
      continue;
    }
    auto pending = std::move(std::get<1>(steps.work_.back()));
    steps.work_.pop_back();
    if (steps.values_.size() < pending.arity) throw InternalError("formula rebuild: a join found too few values");
    const std::size_t first = steps.values_.size() - pending.arity;
    Value joined = rules.join(std::move(pending.join), std::span<Value>(steps.values_.data() + first, pending.arity));
    steps.values_.erase(steps.values_.begin() + static_cast<std::ptrdiff_t>(first), steps.values_.end());
    steps.values_.push_back(std::move(joined));
  }
  if (steps.values_.size() != 1) throw InternalError("formula rebuild: values left over");
  return std::move(steps.values_.back());
}

// The base of rules that rebuild formulas into formulas, joining by shape.
struct FormulaRules {
  using Item = Formula;
  using Join = FormulaShape;
  using Value = Formula;

  Formula join(const FormulaShape& shape, std::span<Formula> children) { return assemble(shape, children); }
};

// Rebuilds the same node over rebuilt children.
template <typename Rules>
void descend_keeping_shape(Formula& formula, RebuildSteps<Rules>& steps) {
  if (auto* n = std::get_if<Formula::Not>(&formula.node)) {
    steps.descend(FormulaShape::negation(), take(n->operand));
  } else if (auto* b = std::get_if<Formula::Binary>(&formula.node)) {
    steps.descend(FormulaShape::binary(b->connective), take(b->left), take(b->right));
  } else if (auto* q = std::get_if<Formula::Quantified>(&formula.node)) {
    steps.descend(FormulaShape::quantified(q->quantifier, q->variable), take(q->body));
  } else {
    throw InternalError("formula rebuild: an atom has no children");
  }
}

}  // namespace kestrimund
