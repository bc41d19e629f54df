/*
 * Compares terms by a Knuth-Bendix ordering. Total weight decides first, but only when the heavier
 * term holds every variable of the other at least as often. Otherwise ties fall to kind, then
 * precedence and name, then the first unequal argument pair under equal function symbols. Terms up
 * to kRecursionLevels deep recurse through tie_break and compare, and deeper ones go through
 * compare_deep with an explicit stack. Under the default settings, answers are cached in the bank.
 */
#include "fol/ordering.h"

#include <algorithm>

#include "fol/small_stack.h"
#include "fol/term_queries.h"

namespace kestrimund {

std::uint64_t KnuthBendixOrdering::weight(const TermBank& bank, TermId t) const {
  // With unit weights this reads the count the bank stores for the node instead of walking the
  // term.
  if (unit_weights()) return bank.node(t).symbol_count;
  // Every node counts once, so the order of the walk does not matter; an
  // explicit stack keeps deep terms off the call stack.
  std::uint64_t w = 0;
  SmallStack<TermId, 64> pending;
  pending.push(t);
  while (!pending.empty()) {
    const TermNode& n = bank.node(pending.pop());
    if (n.kind == TermKind::Variable) {
      w += variable_weight;
      continue;
    }
    // The map is keyed by std::string, so each lookup copies the name, and a symbol that is absent
    // weighs 1.
    if (auto it = symbol_weights.find(std::string(bank.names().text(n.name))); it != symbol_weights.end()) {
      w += it->second;
    } else {
      w += 1;
    }
    for (std::uint32_t i = 0; i < n.arity; ++i) pending.push(n.args[i]);
  }
  return w;
}

int KnuthBendixOrdering::compare_symbols(const TermBank& bank, NameId a, NameId b) const {
  if (a == b) return 0;
  std::string_view name_a = bank.names().text(a);
  std::string_view name_b = bank.names().text(b);
  if (!precedence.empty()) {
    // Names missing from the precedence map rank 0. For example, with {f:2}, f beats g by 2 > 0,
    // and equal ranks fall through to the byte comparison.
    auto rank = [&](std::string_view name) -> std::uint64_t {
      auto it = precedence.find(std::string(name));
      return it == precedence.end() ? 0 : it->second;
    };
    std::uint64_t ra = rank(name_a), rb = rank(name_b);
    if (ra != rb) return ra > rb ? 1 : -1;
  }
  // string_view compares as unsigned bytes, a proper prefix first.
  int c = name_a.compare(name_b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

TermOrdering KnuthBendixOrdering::compare(const TermBank& bank, TermId s, TermId t) const {
  if (s == t) return TermOrdering::Equal;
  // Breaking a tie recurses into argument pairs, at most as deep as the
  // shallower term: deep pairs are compared with an explicit stack.
  if (std::min(bank.node(s).depth, bank.node(t).depth) > kRecursionLevels) return compare_deep(bank, s, t);
  if (remembers()) {
    if (const auto known = bank.recall_default_order(s, t)) return static_cast<TermOrdering>(*known);
  }
  const TermOrdering result = compare_uncached(bank, s, t);
  if (remembers()) bank.remember_default_order(s, t, static_cast<std::uint8_t>(result));
  return result;
}

std::variant<TermOrdering, KnuthBendixOrdering::Covering> KnuthBendixOrdering::by_weight(const TermBank& bank,
                                                                                         TermId s, TermId t) const {
  const TermNode& ns = bank.node(s);
  const TermNode& nt = bank.node(t);

  // Two ground terms have no variables, so each trivially covers the other.
  Covering covering{true, true};
  if (!ns.ground || !nt.ground) {
    VariableBalance balance;
    // The balance counts +1 for each variable occurrence in s and -1 for each in t. For s = f(X,X)
    // and t = g(X,Y), X ends at +1 and Y at -1, so neither term covers the other.
    balance_variables(bank, s, 1, balance);
    balance_variables(bank, t, -1, balance);
    covering.s_covers_t = balance.none_negative();
    covering.t_covers_s = balance.none_positive();
  }

  std::uint64_t ws = weight(bank, s);
  std::uint64_t wt = weight(bank, t);
  // Weight decides only if the heavier term covers the lighter one. Otherwise the pair is
  // Incomparable, as it is when neither covers on equal weight.
  if (ws > wt) return covering.s_covers_t ? TermOrdering::Greater : TermOrdering::Incomparable;
  if (ws < wt) return covering.t_covers_s ? TermOrdering::Less : TermOrdering::Incomparable;
  if (!covering.s_covers_t && !covering.t_covers_s) return TermOrdering::Incomparable;
  return covering;
}

TermOrdering KnuthBendixOrdering::with_tie(Covering covering, TermOrdering tie) {
  if (covering.s_covers_t && covering.t_covers_s) return tie;
  // When only one side covers, a tie pointing the other way cannot hold in every instance, so it
  // becomes Incomparable.
  if (covering.s_covers_t) {
    return (tie == TermOrdering::Greater || tie == TermOrdering::Equal) ? tie : TermOrdering::Incomparable;
  }
  return (tie == TermOrdering::Less || tie == TermOrdering::Equal) ? tie : TermOrdering::Incomparable;
}

TermOrdering KnuthBendixOrdering::compare_uncached(const TermBank& bank, TermId s, TermId t) const {
  const auto decided = by_weight(bank, s, t);
  if (const auto* result = std::get_if<TermOrdering>(&decided)) return *result;
  return with_tie(std::get<Covering>(decided), tie_break(bank, s, t));
}

// A comparison of two terms with one function symbol, waiting for its tie
// to be broken by the first argument pair that is not Equal.
struct KnuthBendixOrdering::OpenComparison {
  TermId s;
  TermId t;
  Covering covering;
  std::uint32_t next_arg;
  std::uint32_t common_args;
};

TermOrdering KnuthBendixOrdering::compare_deep(const TermBank& bank, TermId s, TermId t) const {
  SmallStack<OpenComparison, 16> open;
  std::optional<TermOrdering> decided = start(bank, s, t, open);
  if (decided) return *decided;
  // `decided` carries the answer of the pair just started or finished. A non-Equal answer settles
  // the top comparison, and running out of common arguments makes it Equal.
  while (true) {
    OpenComparison& top = open.top();
    std::optional<TermOrdering> tie;
    if (decided && *decided != TermOrdering::Equal) {
      tie = decided;
    } else if (top.next_arg == top.common_args) {
      tie = TermOrdering::Equal;
    }
    if (!tie) {
      const std::uint32_t i = top.next_arg++;
      // start may push and spill into the stack, so `top` is not touched after this call.
      decided = start(bank, bank.node(top.s).args[i], bank.node(top.t).args[i], open);  // may invalidate `top`
      continue;
    }
    // Popping by value keeps the finished entry usable once the stack changes.
    const OpenComparison finished = open.pop();
    decided = remembered(bank, finished.s, finished.t, with_tie(finished.covering, *tie));
    if (open.empty()) return *decided;
  }
}

std::optional<TermOrdering> KnuthBendixOrdering::start(const TermBank& bank, TermId s, TermId t,
                                                       SmallStack<OpenComparison, 16>& open) const {
  // These are the same steps as compare. Only equal function symbols need their arguments, and
  // those are pushed rather than recursed into. Every other case goes to tie_break, which then
  // only compares symbols and never recurses.
  if (s == t) return TermOrdering::Equal;
  if (remembers()) {
    if (const auto known = bank.recall_default_order(s, t)) return static_cast<TermOrdering>(*known);
  }
  const auto decided = by_weight(bank, s, t);
  if (const auto* result = std::get_if<TermOrdering>(&decided)) return remembered(bank, s, t, *result);
  const Covering covering = std::get<Covering>(decided);
  const TermNode& ns = bank.node(s);
  const TermNode& nt = bank.node(t);
  if (ns.kind == TermKind::Function && nt.kind == TermKind::Function && ns.name == nt.name) {
    // Equal names may still differ in arity, so only the shorter argument list is walked.
    open.push(OpenComparison{s, t, covering, 0, std::min(ns.arity, nt.arity)});
    return std::nullopt;
  }
  return remembered(bank, s, t, with_tie(covering, tie_break(bank, s, t)));
}

TermOrdering KnuthBendixOrdering::remembered(const TermBank& bank, TermId s, TermId t, TermOrdering result) const {
  if (remembers()) bank.remember_default_order(s, t, static_cast<std::uint8_t>(result));
  return result;
}

bool KnuthBendixOrdering::greater_in_every_instance(const TermBank& bank, TermId l, TermId r) const {
  // The shortcut holds only under unit weights with strictly more symbols in l.
  if (!unit_weights() || bank.node(l).symbol_count <= bank.node(r).symbol_count) return false;
  // A ground r has no variables that l would need to cover.
  if (bank.is_ground(r)) return true;
  VariableBalance balance;
  balance_variables(bank, l, 1, balance);
  balance_variables(bank, r, -1, balance);
  return balance.none_negative();
}

TermOrdering KnuthBendixOrdering::tie_break(const TermBank& bank, TermId s, TermId t) const {
  const TermNode& ns = bank.node(s);
  const TermNode& nt = bank.node(t);
  // In a tie, variables rank below everything and constants below functions.
  if (ns.kind == TermKind::Variable) return TermOrdering::Less;
  if (nt.kind == TermKind::Variable) return TermOrdering::Greater;
  if (ns.kind == TermKind::Constant && nt.kind != TermKind::Constant) return TermOrdering::Less;
  if (ns.kind != TermKind::Constant && nt.kind == TermKind::Constant) return TermOrdering::Greater;
  if (ns.kind == TermKind::Function && ns.name == nt.name) {
    std::uint32_t common = ns.arity < nt.arity ? ns.arity : nt.arity;
    for (std::uint32_t i = 0; i < common; ++i) {
      // This goes back through compare, so deep argument pairs still reach compare_deep and the
      // cache.
      TermOrdering r = compare(bank, ns.args[i], nt.args[i]);
      if (r != TermOrdering::Equal) return r;
    }
    return TermOrdering::Equal;
  }
  int c = compare_symbols(bank, ns.name, nt.name);
  if (c == 0) return TermOrdering::Equal;
  return c > 0 ? TermOrdering::Greater : TermOrdering::Less;
}

}  // namespace kestrimund
