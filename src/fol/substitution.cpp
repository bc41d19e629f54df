#include "fol/substitution.h"


#include "fol/internal_error.h"
#include "fol/small_stack.h"
#include "fol/term_queries.h"

namespace kestrimund {

void Substitution::bind(TermId variable, TermId value) {
  for (Binding& binding : bindings_) {
    if (binding.first == variable) {
      if (binding.second != value) {
        rewrites_.push_back({static_cast<std::size_t>(&binding - bindings_.data()), binding.second});
        binding.second = value;
      }
      return;
    }
  }
  bindings_.emplace_back(variable, value);
}

void Substitution::restore_rewritten(std::size_t keep) {
  while (rewrites_.size() > keep) {
    const Rewrite& rewrite = rewrites_.back();
    bindings_[rewrite.position].second = rewrite.previous;
    rewrites_.pop_back();
  }
}

namespace {

// A pair of terms still to unify or match, kept on a stack that is inline for
// the usual small terms, so that neither allocates beyond the bindings.
struct TermPair {
  TermId left;
  TermId right;
};

// Rebuilds `t` with `leaf` applied to every variable; untouched subterms
// keep their handles.
template <typename MapVariable>
TermId rebuild(TermBank& bank, TermId t, MapVariable&& leaf) {
  const TermNode& n = bank.node(t);
  if (n.ground) return t;
  if (n.kind == TermKind::Variable) return leaf(t);
  std::uint32_t arity = n.arity;
  const TermId* args = n.args;
  TermId small[8];
  std::vector<TermId> large;
  TermId* out = small;
  if (arity > 8) {
    large.resize(arity);
    out = large.data();
  }
  bool changed = false;
  for (std::uint32_t i = 0; i < arity; ++i) {
    out[i] = rebuild(bank, args[i], leaf);
    changed = changed || out[i] != args[i];
  }
  if (!changed) return t;
  return bank.with_args(t, std::span<const TermId>(out, arity));
}

// The end of the chain of bindings from `t`: a non-variable, an unbound
// variable, or a variable bound to itself (only if the caller passed one in).
struct ChainEnd {
  TermId term;
  bool bound;
};

ChainEnd chain_end(const Substitution& sigma, TermId t) {
  while (true) {
    const TermId* bound = sigma.find(t);
    if (bound == nullptr) return {t, false};
    if (*bound == t) return {t, true};
    t = *bound;
  }
}

TermId deref(const Substitution& sigma, TermId t) { return chain_end(sigma, t).term; }

// Applies a triangular substitution to the end of every chain.
TermId resolve(TermBank& bank, TermId t, const Substitution& sigma) {
  return rebuild(bank, t, [&](TermId v) {
    TermId bound = deref(sigma, v);
    return bound == v ? v : resolve(bank, bound, sigma);
  });
}

bool occurs_deref(const TermBank& bank, TermId variable, TermId t, const Substitution& sigma) {
  SmallStack<TermId, 32> stack;
  stack.push(t);
  while (!stack.empty()) {
    const TermId u = stack.pop();
    const TermNode& n = bank.node(u);
    if (n.ground) continue;
    if (n.kind == TermKind::Variable) {
      TermId bound = deref(sigma, u);
      if (bound == variable) return true;
      if (bound != u) stack.push(bound);
      continue;
    }
    for (std::uint32_t i = 0; i < n.arity; ++i) stack.push(n.args[i]);
  }
  return false;
}

void bind_chain_end(Substitution& sigma, const ChainEnd& end, TermId value) {
  if (end.bound) {
    sigma.bind(end.term, value);
  } else {
    sigma.extend(end.term, value);
  }
}

// Robinson unification on triangular bindings: the same bindings, in the same
// order, as instantiating both sides before every step; resolve_chains makes
// the result idempotent afterwards.
bool unify_triangular(const TermBank& bank, TermId s, TermId t, Substitution& sigma) {
  SmallStack<TermPair, 32> pending;
  pending.push({s, t});
  while (!pending.empty()) {
    const auto [s_next, t_next] = pending.pop();
    const ChainEnd end_a = chain_end(sigma, s_next);
    const ChainEnd end_b = chain_end(sigma, t_next);
    const TermId a = end_a.term;
    const TermId b = end_b.term;
    if (a == b) continue;
    const TermNode& na = bank.node(a);
    const TermNode& nb = bank.node(b);
    if (na.kind == TermKind::Variable) {
      if (nb.kind == TermKind::Function && occurs_deref(bank, a, b, sigma)) return false;
      bind_chain_end(sigma, end_a, b);
      continue;
    }
    if (nb.kind == TermKind::Variable) {
      if (na.kind == TermKind::Function && occurs_deref(bank, b, a, sigma)) return false;
      bind_chain_end(sigma, end_b, a);
      continue;
    }
    if (na.kind != nb.kind || na.name != nb.name || na.arity != nb.arity) return false;
    if (na.kind == TermKind::Constant) return false;  // equal constants are one handle
    for (std::uint32_t i = na.arity; i-- > 0;) pending.push({na.args[i], nb.args[i]});
  }
  return true;
}

}  // namespace

void Substitution::resolve_chains(TermBank& bank, Mark since) {
  // In place and in binding order: a later chain may pass through a binding
  // already resolved here, which ends it sooner with the same result.
  for (std::size_t i = 0; i < bindings_.size(); ++i) {
    const TermId resolved = resolve(bank, bindings_[i].second, *this);
    if (resolved == bindings_[i].second) continue;
    if (i < since.bindings) rewrites_.push_back({i, bindings_[i].second});
    bindings_[i].second = resolved;
  }
}

TermId apply_substitution(TermBank& bank, TermId t, const Substitution& sigma) {
  if (sigma.empty()) return t;
  return rebuild(bank, t, [&](TermId v) {
    const TermId* bound = sigma.find(v);
    return bound ? *bound : v;
  });
}

Literal apply_substitution(TermBank& bank, const Literal& literal, const Substitution& sigma) {
  return Literal{apply_substitution(bank, literal.atom, sigma), literal.polarity};
}

bool occurs_check(const TermBank& bank, TermId variable, TermId t) { return occurs_in(bank, variable, t); }

bool unify(TermBank& bank, TermId s, TermId t, Substitution& sigma) {
  const Substitution::Mark entry = sigma.mark();
  if (!unify_triangular(bank, s, t, sigma)) {
    sigma.undo(entry);
    return false;
  }
  sigma.resolve_chains(bank, entry);
  return true;
}

std::optional<Substitution> unify_atoms(TermBank& bank, AtomId a, AtomId b) {
  const TermNode& na = bank.node(a);
  const TermNode& nb = bank.node(b);
  if (na.name != nb.name || na.arity != nb.arity) return std::nullopt;
  Substitution sigma;
  const Substitution::Mark entry = sigma.mark();
  for (std::uint32_t i = 0; i < na.arity; ++i) {
    if (!unify_triangular(bank, na.args[i], nb.args[i], sigma)) return std::nullopt;
  }
  sigma.resolve_chains(bank, entry);
  return sigma;
}

Substitution compose_substitution(TermBank& bank, const Substitution& first, const Substitution& second) {
  Substitution result;
  for (const auto& [variable, value] : first) {
    result.extend(variable, apply_substitution(bank, value, second));
  }
  for (const auto& [variable, value] : second) {
    if (!first.binds(variable)) result.extend(variable, value);
  }
  return result;
}

namespace substitution_detail {

bool match_arguments(const TermBank& bank, const TermNode& pattern, const TermNode& t, Substitution& sigma) {
  const Substitution::Mark entry = sigma.mark();
  SmallStack<TermPair, 32> pending;  // right siblings still to match
  for (std::uint32_t k = 0; k < pattern.arity; ++k) {
    // Depth first, left to right; the first argument of a function is
    // matched next without a trip through the stack.
    TermId p = pattern.args[k];
    TermId u = t.args[k];
    while (true) {
      const TermNode& np = bank.node(p);
      bool matched = true;
      bool descended = false;
      if (np.kind == TermKind::Variable) {
        if (const TermId* bound = sigma.find(p)) {
          matched = *bound == u;
        } else {
          sigma.extend(p, u);
        }
      } else if (np.ground) {
        matched = p == u;
      } else {
        const TermNode& nu = bank.node(u);
        matched = nu.kind == np.kind && nu.name == np.name && nu.arity == np.arity;
        if (matched && np.arity > 0) {
          for (std::uint32_t i = np.arity; i-- > 1;) pending.push({np.args[i], nu.args[i]});
          p = np.args[0];
          u = nu.args[0];
          descended = true;
        }
      }
      if (!matched) {
        sigma.undo(entry);
        return false;
      }
      if (descended) continue;
      if (pending.empty()) break;
      const TermPair next = pending.pop();
      p = next.left;
      u = next.right;
    }
  }
  return true;
}

}  // namespace substitution_detail

TermId rename_variables(TermBank& bank, TermId t, NameId suffix) {
  return rebuild(bank, t, [&](TermId v) { return bank.suffixed_variable(v, suffix); });
}

std::vector<Literal> rename_literals(TermBank& bank, std::span<const Literal> literals, NameId suffix) {
  std::vector<Literal> renamed;
  renamed.reserve(literals.size());
  for (const Literal& l : literals) renamed.push_back({rename_variables(bank, l.atom, suffix), l.polarity});
  return renamed;
}

}  // namespace kestrimund
