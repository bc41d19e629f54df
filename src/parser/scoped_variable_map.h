#pragma once

#include <utility>
#include <vector>

#include "fol/internal_error.h"
#include "fol/substitution.h"
#include "fol/term.h"

namespace kestrimund {

// Variables replaced by name in the part of a formula being walked, scoped
// by its quantifiers: entering a quantifier over a name sets or hides that
// name's replacement, and leaving it puts back what was there before, so an
// inner quantifier rebinding a name hides the outer one for exactly its body.
class ScopedVariableMap {
 public:
  ScopedVariableMap() = default;
  explicit ScopedVariableMap(VariableNameMap outer) : map_(std::move(outer)) {}

  // Inside the quantifier over `variable`, the variable becomes `replacement`,
  // or stays itself when `replacement` is invalid.
  void enter(NameId variable, TermId replacement) {
    const auto found = map_.find(variable);
    saved_.emplace_back(variable, found == map_.end() ? TermId{} : found->second);
    if (replacement.valid()) {
      map_.insert_or_assign(variable, replacement);
    } else if (found != map_.end()) {
      map_.erase(found);
    }
  }
  // Leaves the innermost quantifier entered.
  void leave() {
    if (saved_.empty()) throw InternalError("formula walk: no variable scope to close");
    const auto [variable, previous] = saved_.back();
    saved_.pop_back();
    if (previous.valid()) {
      map_.insert_or_assign(variable, previous);
    } else {
      map_.erase(variable);
    }
  }

  const VariableNameMap& map() const { return map_; }
  bool empty() const { return map_.empty(); }

 private:
  VariableNameMap map_;
  std::vector<std::pair<NameId, TermId>> saved_;  // the replacement each entered scope hid, if any
};

}  // namespace kestrimund
