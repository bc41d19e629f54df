#include "fol/ordering.h"

#include "fol/term_queries.h"

namespace kestrimund {

std::uint64_t KnuthBendixOrdering::weight(const TermBank& bank, TermId t) const {
  const TermNode& n = bank.node(t);
  if (unit_weights()) return n.symbol_count;
  if (n.kind == TermKind::Variable) return variable_weight;
  std::uint64_t w = 1;
  if (auto it = symbol_weights.find(std::string(bank.names().text(n.name))); it != symbol_weights.end()) {
    w = it->second;
  }
  for (std::uint32_t i = 0; i < n.arity; ++i) w += weight(bank, n.args[i]);
  return w;
}

int KnuthBendixOrdering::compare_symbols(const TermBank& bank, NameId a, NameId b) const {
  if (a == b) return 0;
  std::string_view name_a = bank.names().text(a);
  std::string_view name_b = bank.names().text(b);
  if (!precedence.empty()) {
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
  // Only the default ordering's answers are remembered in the bank.
  const bool memo = unit_weights() && precedence.empty();
  if (memo) {
    if (const auto known = bank.recall_default_order(s, t)) return static_cast<TermOrdering>(*known);
  }
  const TermOrdering result = compare_uncached(bank, s, t);
  if (memo) bank.remember_default_order(s, t, static_cast<std::uint8_t>(result));
  return result;
}

TermOrdering KnuthBendixOrdering::compare_uncached(const TermBank& bank, TermId s, TermId t) const {
  const TermNode& ns = bank.node(s);
  const TermNode& nt = bank.node(t);

  bool s_covers_t = true;
  bool t_covers_s = true;
  if (!ns.ground || !nt.ground) {
    VariableBalance balance;
    balance_variables(bank, s, 1, balance);
    balance_variables(bank, t, -1, balance);
    s_covers_t = balance.none_negative();
    t_covers_s = balance.none_positive();
  }

  std::uint64_t ws = weight(bank, s);
  std::uint64_t wt = weight(bank, t);
  if (ws > wt) return s_covers_t ? TermOrdering::Greater : TermOrdering::Incomparable;
  if (ws < wt) return t_covers_s ? TermOrdering::Less : TermOrdering::Incomparable;
  if (!s_covers_t && !t_covers_s) return TermOrdering::Incomparable;
  TermOrdering tie = tie_break(bank, s, t);
  if (s_covers_t && t_covers_s) return tie;
  if (s_covers_t) {
    return (tie == TermOrdering::Greater || tie == TermOrdering::Equal) ? tie : TermOrdering::Incomparable;
  }
  return (tie == TermOrdering::Less || tie == TermOrdering::Equal) ? tie : TermOrdering::Incomparable;
}

bool KnuthBendixOrdering::greater_in_every_instance(const TermBank& bank, TermId l, TermId r) const {
  if (!unit_weights() || bank.node(l).symbol_count <= bank.node(r).symbol_count) return false;
  if (bank.is_ground(r)) return true;
  VariableBalance balance;
  balance_variables(bank, l, 1, balance);
  balance_variables(bank, r, -1, balance);
  return balance.none_negative();
}

TermOrdering KnuthBendixOrdering::tie_break(const TermBank& bank, TermId s, TermId t) const {
  const TermNode& ns = bank.node(s);
  const TermNode& nt = bank.node(t);
  if (ns.kind == TermKind::Variable) return TermOrdering::Less;
  if (nt.kind == TermKind::Variable) return TermOrdering::Greater;
  if (ns.kind == TermKind::Constant && nt.kind != TermKind::Constant) return TermOrdering::Less;
  if (ns.kind != TermKind::Constant && nt.kind == TermKind::Constant) return TermOrdering::Greater;
  if (ns.kind == TermKind::Function && ns.name == nt.name) {
    std::uint32_t common = ns.arity < nt.arity ? ns.arity : nt.arity;
    for (std::uint32_t i = 0; i < common; ++i) {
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
