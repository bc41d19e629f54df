#pragma once

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "fol/clause.h"
#include "fol/term.h"

namespace kestrimund {

// A map from variables to terms, kept as a flat list in insertion order:
// substitutions of one inference are small, and a list is faster to search
// and copy than a hash map.
class Substitution {
 public:
  using Binding = std::pair<TermId, TermId>;  // variable, bound term

  const TermId* find(TermId variable) const {
    for (const Binding& b : bindings_) {
      if (b.first == variable) return &b.second;
    }
    return nullptr;
  }
  bool binds(TermId variable) const { return find(variable) != nullptr; }
  // Sets the binding of `variable`, replacing any earlier one.
  void bind(TermId variable, TermId value);

  std::size_t size() const { return bindings_.size(); }
  bool empty() const { return bindings_.empty(); }
  void clear() { bindings_.clear(); }
  auto begin() const { return bindings_.begin(); }
  auto end() const { return bindings_.end(); }
  std::vector<Binding>& bindings() { return bindings_; }

 private:
  std::vector<Binding> bindings_;
};

// One pass: a bound variable becomes its bound term, which is not
// substituted again.
TermId apply_substitution(TermBank& bank, TermId t, const Substitution& sigma);
Literal apply_substitution(TermBank& bank, const Literal& literal, const Substitution& sigma);

bool occurs_check(const TermBank& bank, TermId variable, TermId t);

// Syntactic unification with occurs check, extending `sigma`. `sigma` must be
// idempotent on entry (every caller starts from an empty one); on success it
// is idempotent again, so one pass of apply_substitution instantiates fully.
// On failure `sigma` holds partial bindings and is to be dropped.
bool unify(TermBank& bank, TermId s, TermId t, Substitution& sigma);

// Unifies the arguments of two atoms with the same predicate name and
// argument count; polarity plays no part.
std::optional<Substitution> unify_atoms(TermBank& bank, AtomId a, AtomId b);

// Applying the result once equals applying `first` and then `second`.
Substitution compose_substitution(TermBank& bank, const Substitution& first, const Substitution& second);

// One-way matching: binds only variables of `pattern`; `t` is never changed.
bool match_term(const TermBank& bank, TermId pattern, TermId t, Substitution& sigma);

// Every variable X becomes X_{suffix}.
TermId rename_variables(TermBank& bank, TermId t, NameId suffix);
std::vector<Literal> rename_literals(TermBank& bank, std::span<const Literal> literals, NameId suffix);

}  // namespace kestrimund
