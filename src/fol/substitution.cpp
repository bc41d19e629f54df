#include "fol/substitution.h"

#include <memory>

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

// The arguments of one rebuilt node: inline for the usual few, so that
// rebuilding allocates nothing but new nodes.
class ArgumentSlots {
 public:
  explicit ArgumentSlots(std::uint32_t arity) {
    if (arity > kInline) [[unlikely]] {
      large_ = std::make_unique<TermId[]>(arity);
      data_ = large_.get();
    }
  }
  ArgumentSlots(const ArgumentSlots&) = delete;
  ArgumentSlots& operator=(const ArgumentSlots&) = delete;
  TermId* data() { return data_; }

 private:
  static constexpr std::uint32_t kInline = 8;
  TermId small_[kInline];
  TermId* data_ = small_;
  std::unique_ptr<TermId[]> large_;
};

// What a variable becomes while rebuilding: a finished term, or (when the
// term bound to it is itself to be rebuilt) a term to walk in its place.
enum class Replacement { Final, RebuildAgain };

// Rebuilds `t` with `leaf` applied to every variable; untouched subterms
// keep their handles. Recursive, for the usual shallow terms. A term's depth
// bounds the recursion of a final replacement, and the caller checks it;
// with replacements rebuilt again the depth of the result is unknown, so
// below `levels` nested functions the walk gives up with an invalid handle.
template <Replacement kReplacement, typename MapVariable>
TermId rebuild_shallow(TermBank& bank, TermId t, MapVariable& leaf, std::uint32_t levels) {
  constexpr bool kCounted = kReplacement == Replacement::RebuildAgain;
  const TermNode& n = bank.node(t);
  if (n.ground) return t;
  if (n.kind == TermKind::Variable) {
    const TermId replaced = leaf(t);
    if (kReplacement == Replacement::RebuildAgain && replaced != t) {
      return rebuild_shallow<kReplacement>(bank, replaced, leaf, levels);
    }
    return replaced;
  }
  if (kCounted && levels == 0) return TermId{};
  std::uint32_t arity = n.arity;
  const TermId* args = n.args;
  ArgumentSlots slots(arity);
  TermId* out = slots.data();
  bool changed = false;
  for (std::uint32_t i = 0; i < arity; ++i) {
    if constexpr (kReplacement == Replacement::Final) {
      // Leaves, the most common arguments, without a call.
      const TermNode& child = bank.node(args[i]);
      if (child.ground) {
        out[i] = args[i];
        continue;
      }
      if (child.kind == TermKind::Variable) {
        out[i] = leaf(args[i]);
        changed = changed || out[i] != args[i];
        continue;
      }
    }
    out[i] = rebuild_shallow<kReplacement>(bank, args[i], leaf, levels - 1);
    if (kCounted && !out[i].valid()) return out[i];
    changed = changed || out[i] != args[i];
  }
  if (!changed) return t;
  return bank.with_args(t, std::span<const TermId>(out, arity));
}

// The same rebuild for terms of any depth: the walk keeps its place in
// explicit stacks and interns new nodes in the order of the recursion
// (arguments left to right, then the node itself).
template <Replacement kReplacement, typename MapVariable>
TermId rebuild_deep(TermBank& bank, TermId root, MapVariable& leaf) {
  struct Frame {
    const TermNode* node;
    TermId term;
    std::uint32_t next;  // the next argument to rebuild
  };
  SmallStack<Frame, 32> frames;
  SmallStack<TermId, 64> done;  // rebuilt arguments of the open frames, in order
  // Rebuilds `t` if it is a leaf or ground, else opens a frame for it.
  const auto enter = [&](TermId t) {
    while (true) {
      const TermNode& n = bank.node(t);
      if (n.ground) break;
      if (n.kind != TermKind::Variable) {
        frames.push(Frame{&n, t, 0});
        return;
      }
      const TermId replaced = leaf(t);
      const bool again = kReplacement == Replacement::RebuildAgain && replaced != t;
      t = replaced;
      if (!again) break;
    }
    done.push(t);
  };
  enter(root);
  while (!frames.empty()) {
    Frame& top = frames.top();
    if (top.next < top.node->arity) {
      enter(top.node->args[top.next++]);  // may invalidate `top`
      continue;
    }
    const Frame finished = frames.pop();
    const std::uint32_t arity = finished.node->arity;
    ArgumentSlots slots(arity);
    TermId* args = slots.data();
    bool changed = false;
    for (std::uint32_t i = arity; i-- > 0;) {
      args[i] = done.pop();
      changed = changed || args[i] != finished.node->args[i];
    }
    done.push(changed ? bank.with_args(finished.term, std::span<const TermId>(args, arity)) : finished.term);
  }
  return done.pop();
}

// Terms nest without bound (manual steps deepen them step by step), so a
// rebuild deeper than this runs with explicit stacks. One that finds out
// only on the way starts over: the nodes the first attempt interned are the
// first ones the second interns, in the same order, so the bank ends up as
// after one walk.
constexpr std::uint32_t kRecursionLevels = 512;

template <Replacement kReplacement, typename MapVariable>
TermId rebuild(TermBank& bank, TermId t, MapVariable&& leaf) {
  if (kReplacement == Replacement::Final) {
    if (bank.node(t).depth > kRecursionLevels) return rebuild_deep<kReplacement>(bank, t, leaf);
    return rebuild_shallow<kReplacement>(bank, t, leaf, kRecursionLevels);
  }
  const TermId shallow = rebuild_shallow<kReplacement>(bank, t, leaf, kRecursionLevels);
  return shallow.valid() ? shallow : rebuild_deep<kReplacement>(bank, t, leaf);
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
  return rebuild<Replacement::RebuildAgain>(bank, t, [&](TermId v) { return deref(sigma, v); });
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
  return rebuild<Replacement::Final>(bank, t, [&](TermId v) {
    const TermId* bound = sigma.find(v);
    return bound ? *bound : v;
  });
}

TermId apply_variable_map(TermBank& bank, TermId t, const VariableNameMap& map) {
  if (map.empty()) return t;
  return rebuild<Replacement::Final>(bank, t, [&](TermId v) {
    const auto found = map.find(bank.name(v));
    return found == map.end() ? v : found->second;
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
  Substitution sigma;
  if (!unify_atoms(bank, a, b, sigma)) return std::nullopt;
  return sigma;
}

bool unify_atoms(TermBank& bank, AtomId a, AtomId b, Substitution& sigma) {
  const TermNode& na = bank.node(a);
  const TermNode& nb = bank.node(b);
  if (na.name != nb.name || na.arity != nb.arity) return false;
  const Substitution::Mark entry = sigma.mark();
  for (std::uint32_t i = 0; i < na.arity; ++i) {
    if (!unify_triangular(bank, na.args[i], nb.args[i], sigma)) {
      sigma.undo(entry);
      return false;
    }
  }
  sigma.resolve_chains(bank, entry);
  return true;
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
  if (bank.is_ground(t)) return t;
  if (const std::optional<TermId> known = bank.recall_renamed(t, suffix)) return *known;
  const TermId renamed =
      rebuild<Replacement::Final>(bank, t, [&](TermId v) { return bank.suffixed_variable(v, suffix); });
  bank.remember_renamed(t, suffix, renamed);
  return renamed;
}

std::vector<Literal> rename_literals(TermBank& bank, std::span<const Literal> literals, NameId suffix) {
  std::vector<Literal> renamed;
  renamed.reserve(literals.size());
  for (const Literal& l : literals) renamed.push_back({rename_variables(bank, l.atom, suffix), l.polarity});
  return renamed;
}

}  // namespace kestrimund
