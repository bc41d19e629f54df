#include "inference/superposition.h"

#include <string>

#include "fol/internal_error.h"
#include "fol/ordering.h"
#include "fol/small_stack.h"
#include "fol/substitution.h"
#include "inference/rule_support.h"

namespace kestrimund {

namespace {

// Whether a subterm could unify with the rewriting side, judged by top
// symbols alone. Variables always qualify; the rule skips them later.
bool is_candidate(const TermNode& t, const TermNode& side) {
  if (t.kind == TermKind::Variable || side.kind == TermKind::Variable) return true;
  if (t.kind != side.kind || t.name != side.name) return false;
  return t.kind == TermKind::Constant || t.arity == side.arity;
}

// Terms deeper than this are walked with explicit stacks: they nest without
// bound, and recursion suits only the usual shallow ones.
constexpr std::uint32_t kRecursionLevels = 512;

template <typename Visit>
void for_each_candidate_shallow(const TermBank& bank, TermId t, const TermNode& side, TermPath& path,
                                Visit& visit) {
  const TermNode& n = bank.node(t);
  if (is_candidate(n, side)) visit(static_cast<const TermPath&>(path), t);
  if (n.kind != TermKind::Function) return;
  for (std::uint32_t k = 0; k < n.arity; ++k) {
    path.push_back(k);
    for_each_candidate_shallow(bank, n.args[k], side, path, visit);
    path.pop_back();
  }
}

template <typename Visit>
void for_each_candidate_deep(const TermBank& bank, TermId t, const TermNode& side, TermPath& path, Visit& visit) {
  struct Open {
    const TermNode* node;
    std::uint32_t next;  // the next argument to enter
  };
  SmallStack<Open, 32> open;
  const auto enter = [&](TermId u) {
    const TermNode& n = bank.node(u);
    if (is_candidate(n, side)) visit(static_cast<const TermPath&>(path), u);
    if (n.kind == TermKind::Function) open.push(Open{&n, 0});
  };
  enter(t);
  while (!open.empty()) {
    Open& top = open.top();
    if (top.next > 0) path.pop_back();  // back from the previous argument
    if (top.next == top.node->arity) {
      open.pop();
      continue;
    }
    const std::uint32_t k = top.next++;
    const TermId arg = top.node->args[k];
    path.push_back(k);
    enter(arg);  // may invalidate `top`
  }
}

// Calls `visit(path, subterm)` for every candidate position of `t`, in
// pre-order; `path` holds the position of `t` and is restored on return.
template <typename Visit>
void for_each_candidate(const TermBank& bank, TermId t, const TermNode& side, TermPath& path, Visit&& visit) {
  if (bank.node(t).depth > kRecursionLevels) {
    for_each_candidate_deep(bank, t, side, path, visit);
  } else {
    for_each_candidate_shallow(bank, t, side, path, visit);
  }
}

// Whether `t` has a non-variable candidate position: the cheap test that
// spares renaming and unification for pairs that cannot meet.
bool has_rewritable_subterm(const TermBank& bank, TermId t, const TermNode& side) {
  SmallStack<TermId, 32> pending;
  pending.push(t);
  while (!pending.empty()) {
    const TermNode& n = bank.node(pending.pop());
    if (n.kind == TermKind::Variable) continue;
    if (is_candidate(n, side)) return true;
    if (n.kind != TermKind::Function) continue;
    for (std::uint32_t k = n.arity; k-- > 0;) pending.push(n.args[k]);
  }
  return false;
}

bool literal_has_rewritable_subterm(const TermBank& bank, const Literal& literal, const TermNode& side) {
  for (TermId arg : bank.args(literal.atom)) {
    if (has_rewritable_subterm(bank, arg, side)) return true;
  }
  return false;
}

bool not_greater(TermOrdering o) { return o == TermOrdering::Less || o == TermOrdering::Equal; }

// Whether side `side` of an equation may be greater than the other side in
// some instance; false when it is not greater in the equation itself.
bool may_be_greater(const TermBank& bank, const KnuthBendixOrdering& ordering, AtomId equation, std::uint32_t side) {
  const std::span<const TermId> sides = bank.args(equation);
  return !not_greater(ordering.compare(bank, sides[side], sides[1 - side]));
}

}  // namespace

void subterm_positions(const TermBank& bank, TermId t, TermId rewriting_side, TermPath path,
                       std::vector<SubtermPosition>& out) {
  const TermNode& side = bank.node(rewriting_side);
  for_each_candidate(bank, t, side, path, [&](const TermPath& p, TermId u) { out.push_back({p, u}); });
}

TermId replace_at_position(TermBank& bank, TermId t, std::span<const std::uint32_t> path, TermId replacement) {
  // Down the path first (it is as long as the term is deep), then the
  // enclosing terms are rebuilt from the innermost out.
  std::vector<TermId> enclosing;
  TermId reached = t;
  while (enclosing.size() < path.size()) {
    const TermNode& n = bank.node(reached);
    if (n.kind == TermKind::Variable || n.kind == TermKind::Constant) break;
    const std::uint32_t index = path[enclosing.size()];
    if (index >= n.arity) {
      throw InternalError("replace_at_position: index " + std::to_string(index) + " beyond " +
                          std::to_string(n.arity) + " arguments");
    }
    enclosing.push_back(reached);
    reached = n.args[index];
  }
  TermId result = enclosing.size() == path.size() ? replacement : reached;
  for (std::size_t level = enclosing.size(); level-- > 0;) {
    const TermNode& n = bank.node(enclosing[level]);
    inference_detail::ArgumentBuffer args({n.args, n.arity});
    args[path[level]] = result;
    result = bank.with_args(enclosing[level], args.span());
  }
  return result;
}

std::vector<Inference> superposition(TermBank& bank, const Clause& from, const Clause& into, std::uint64_t from_id,
                                     std::uint64_t into_id, const LiteralSelector& selector) {
  const SelectedLiterals selected_from = selector.select(bank, from);
  if (selected_from.empty()) return {};
  return superposition(bank, from, into, from_id, into_id, selected_from, selector.select(bank, into));
}

std::vector<Inference> superposition(TermBank& bank, const Clause& from, const Clause& into, std::uint64_t from_id,
                                     std::uint64_t into_id, const SelectedLiterals& selected_from,
                                     const SelectedLiterals& selected_into, const ConclusionLimits& limits) {
  using namespace inference_detail;
  std::vector<Inference> out;
  const KnuthBendixOrdering ordering;
  require_positions_in_clause(selected_from, from, "superposition");
  require_positions_in_clause(selected_into, into, "superposition");
  if (selected_from.empty() || selected_into.empty()) return out;

  // Renamed copies, built literal by literal once a unification is due.
  RenamedClause from_renamed(bank, from, "", 1);
  RenamedClause into_renamed(bank, into, "", 2);
  const Derivation derivation{InferenceRule::Superposition, from_id, into_id};
  TermPath path;
  Substitution sigma;  // one per call: each position starts it afresh

  for (std::uint32_t i : selected_from) {
    const Literal& equation = from.literals[i];
    if (!equation.polarity || !bank.is_equation(equation.atom)) continue;
    for (std::uint32_t orientation = 0; orientation < 2; ++orientation) {
      // The ordering is stable under substitution and blind to variable
      // names: a side that is not greater than the other in the premise as
      // given is not greater in any instance of its renamed copy, so no
      // position would pass the test after unification.
      if (!may_be_greater(bank, ordering, equation.atom, orientation)) continue;
      // Renaming keeps every top symbol, so the side of the premise as given
      // filters positions exactly as its renamed copy would.
      const TermNode& side_shape = bank.node(bank.args(equation.atom)[orientation]);
      for (std::uint32_t j : selected_into) {
        const Literal& into_literal = into.literals[j];
        // Into an equation, only the sides that may be the greater one in
        // an instance (decided on the premise as given, as above).
        const bool into_equation = bank.is_equation(into_literal.atom);
        const bool into_sides[2] = {!into_equation || may_be_greater(bank, ordering, into_literal.atom, 0),
                                    !into_equation || may_be_greater(bank, ordering, into_literal.atom, 1)};
        if (!into_sides[0] && !into_sides[1]) continue;
        if (!literal_has_rewritable_subterm(bank, into_literal, side_shape)) continue;

        const Literal renamed_equation = from_renamed.at(i);
        const std::span<const TermId> equation_sides = bank.args(renamed_equation.atom);
        const TermId l = equation_sides[orientation];
        const TermId r = equation_sides[1 - orientation];
        const Literal target = into_renamed.at(j);
        const std::span<const TermId> target_args = bank.args(target.atom);
        const bool side_test = bank.is_equation(target.atom);
        if (side_test && target_args.size() != 2) throw InternalError("superposition: malformed equation");

        auto try_position = [&](const TermPath& p, TermId u) {
          if (bank.is_variable(u) || limits.out_of_time()) return;
          sigma.clear();
          if (!unify(bank, l, u, sigma)) return;
          const TermId l_inst = apply_substitution(bank, l, sigma);
          const TermId r_inst = apply_substitution(bank, r, sigma);
          if (not_greater(ordering.compare(bank, l_inst, r_inst))) return;
          // The target's arguments instantiated; an equation's are needed
          // for the side test already.
          ArgumentBuffer target_inst(target_args);
          if (side_test) {
            const TermId a = target_inst[0] = apply_substitution(bank, target_args[0], sigma);
            const TermId b = target_inst[1] = apply_substitution(bank, target_args[1], sigma);
            if (p[0] == 0 && not_greater(ordering.compare(bank, a, b))) return;
            if (p[0] == 1 && not_greater(ordering.compare(bank, b, a))) return;
          }

          ConclusionBuilder literals(limits.max_literals, from.literals.size() + into.literals.size() - 1);
          for (std::uint32_t k = 0; k < from.literals.size(); ++k) {
            if (k != i && !literals.add(apply_substitution(bank, from_renamed.at(k), sigma))) break;
          }
          for (std::uint32_t k = 0; k < into.literals.size() && !literals.over_limit(); ++k) {
            if (k != j) {
              literals.add(apply_substitution(bank, into_renamed.at(k), sigma));
              continue;
            }
            // (t[r]_p)σ is tσ[rσ]_p: the position lies on symbols of t,
            // which the instance keeps, and σ is idempotent.
            if (!side_test) {
              for (std::uint32_t m = 0; m < target_args.size(); ++m) {
                target_inst[m] = apply_substitution(bank, target_args[m], sigma);
              }
            }
            target_inst[p[0]] =
                replace_at_position(bank, target_inst[p[0]], std::span<const std::uint32_t>(p).subspan(1), r_inst);
            literals.add(Literal{bank.with_args(target.atom, target_inst.span()), target.polarity});
          }
          push_deduplicated_conclusion(bank, std::move(literals), derivation, limits, out);
        };

        for (std::uint32_t k = 0; k < target_args.size(); ++k) {
          if (side_test && !into_sides[k]) continue;
          path.assign(1, k);
          for_each_candidate(bank, target_args[k], bank.node(l), path, try_position);
        }
      }
    }
  }
  return out;
}

}  // namespace kestrimund
