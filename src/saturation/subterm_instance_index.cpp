#include "saturation/subterm_instance_index.h"

#include <algorithm>
#include <string>

#include "fol/internal_error.h"

namespace kestrimund {

namespace {

// Filing ids linger in a subterm's list, and stale links in a parent or
// symbol list, until they are half of a list of at least this many.
constexpr std::size_t kCompactionFloor = 16;

// Distinct for distinct (kind, name, arity).
std::uint64_t top_symbol(const TermNode& n) {
  return (std::uint64_t{n.kind == TermKind::Function} << 63) | (std::uint64_t{n.arity} << 32) | n.name;
}

bool has_argument(const TermBank& bank, TermId t, TermId argument) {
  const auto args = bank.args(t);
  return std::find(args.begin(), args.end(), argument) != args.end();
}

// Whether every variable of `t` occurs once.
bool is_linear(const TermBank& bank, TermId t, std::vector<TermId>& seen) {
  const TermNode& n = bank.node(t);
  if (n.ground) return true;
  if (n.kind == TermKind::Variable) {
    if (std::find(seen.begin(), seen.end(), t) != seen.end()) return false;
    seen.push_back(t);
    return true;
  }
  for (std::uint32_t i = 0; i < n.arity; ++i) {
    if (!is_linear(bank, n.args[i], seen)) return false;
  }
  return true;
}

}  // namespace

void SubtermInstanceIndex::start_pass() {
  if (++pass_ == 0) {
    // After 2^32 passes the stamps start again.
    for (Subterm& s : subterms_) s.visit = 0;
    pass_ = 1;
  }
}

std::uint32_t SubtermInstanceIndex::new_subterm(const TermBank& bank, TermId t) {
  std::uint32_t slot;
  if (!free_subterms_.empty()) {
    slot = free_subterms_.back();
    free_subterms_.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(subterms_.size());
    subterms_.emplace_back();
  }
  Subterm& s = subterms_[slot];
  s.term = t;
  s.visit = 0;
  s.holders = 0;
  s.stale_parents = 0;
  if (slot_of_term_.size() <= t.index) {
    slot_of_term_.resize(std::max<std::size_t>(t.index + 1, slot_of_term_.size() * 3 / 2), 0);
  }
  slot_of_term_[t.index] = slot + 1;
  by_symbol_[top_symbol(bank.node(t))].slots.push_back(slot);
  created_.push_back(slot);
  return slot + 1;
}

void SubtermInstanceIndex::link_to_arguments(const TermBank& bank, std::uint32_t slot) {
  for (TermId arg : bank.args(subterms_[slot].term)) {
    const std::uint32_t arg_slot = subterm_slot(arg);
    if (arg_slot == 0) continue;  // a variable
    std::vector<std::uint32_t>& parents = subterms_[arg_slot - 1].parents;
    if (parents.empty() || parents.back() != slot) parents.push_back(slot);  // f(a,a) links once
  }
}

void SubtermInstanceIndex::drop_subterm(const TermBank& bank, std::uint32_t slot) {
  Subterm& s = subterms_[slot];
  const TermId t = s.term;
  // Links to the dropped term go stale; a list compacts once half of it is.
  for (TermId arg : bank.args(t)) {
    const std::uint32_t arg_slot = subterm_slot(arg);
    if (arg_slot == 0) continue;
    Subterm& a = subterms_[arg_slot - 1];
    if (++a.stale_parents * 2 < a.parents.size() || a.parents.size() < kCompactionFloor) continue;
    std::erase_if(a.parents, [&](std::uint32_t p) {
      return p == slot || p >= subterms_.size() || !subterms_[p].term.valid() ||
             !has_argument(bank, subterms_[p].term, a.term);
    });
    a.stale_parents = 0;
  }
  const TermNode& n = bank.node(t);
  SymbolSlots& symbol = by_symbol_[top_symbol(n)];
  if (++symbol.stale * 2 >= symbol.slots.size() && symbol.slots.size() >= kCompactionFloor) {
    std::erase_if(symbol.slots, [&](std::uint32_t p) {
      return p == slot || !subterms_[p].term.valid() || top_symbol(bank.node(subterms_[p].term)) != top_symbol(n);
    });
    symbol.stale = 0;
  }
  slot_of_term_[t.index] = 0;
  s.term = TermId{};
  std::vector<std::uint64_t>().swap(s.clauses);
  std::vector<std::uint32_t>().swap(s.parents);
  free_subterms_.push_back(slot);
}

template <typename Visit>
void SubtermInstanceIndex::for_each_distinct_subterm(const TermBank& bank, const Clause& clause, bool file_new,
                                                     Visit&& visit) {
  start_pass();
  for (const Literal& literal : clause.literals) {
    for (TermId arg : bank.args(literal.atom)) {
      if (bank.is_variable(arg)) continue;
      if (const std::uint32_t slot = subterm_slot(arg); slot != 0 && subterms_[slot - 1].visit == pass_) continue;
      flat_.clear();
      flat_.append(bank, arg);
      for (std::size_t i = 0; i < flat_.size();) {
        if (flat_.keys[i] == FlatTerm::kWildcard) {
          ++i;
          continue;
        }
        std::uint32_t slot = subterm_slot(flat_.terms[i]);
        if (slot == 0) {
          if (!file_new) throw InternalError("a clause holds a subterm the index never filed");
          slot = new_subterm(bank, flat_.terms[i]);
        }
        Subterm& s = subterms_[slot - 1];
        if (s.visit == pass_) {
          i = flat_.ends[i];  // met earlier in this clause, and so was everything inside
          continue;
        }
        s.visit = pass_;
        visit(slot - 1);
        ++i;
      }
    }
  }
}

void SubtermInstanceIndex::insert(const TermBank& bank, const Clause& clause, std::uint64_t id) {
  if (filing_.size() <= id) filing_.resize(std::max<std::size_t>(id + 1, filing_.size() * 3 / 2), Filing::Never);
  if (filing_[id] != Filing::Never) throw InternalError("clause " + std::to_string(id) + " filed twice in the subterm index");
  filing_[id] = Filing::Filed;
  created_.clear();
  for_each_distinct_subterm(bank, clause, true, [&](std::uint32_t slot) {
    subterms_[slot].clauses.push_back(id);
    ++subterms_[slot].holders;
  });
  // Every argument of a new subterm is filed now.
  for (std::uint32_t slot : created_) link_to_arguments(bank, slot);
}

void SubtermInstanceIndex::remove(const TermBank& bank, const Clause& clause, std::uint64_t id) {
  if (!is_filed(id)) return;
  filing_[id] = Filing::Removed;
  dropped_.clear();
  for_each_distinct_subterm(bank, clause, false, [&](std::uint32_t slot) {
    Subterm& s = subterms_[slot];
    if (--s.holders == 0) {
      dropped_.push_back(slot);  // after the pass: later occurrences in this clause still find it
    } else if (s.clauses.size() >= kCompactionFloor && s.holders * 2 <= s.clauses.size()) {
      std::erase_if(s.clauses, [&](std::uint64_t other) { return !is_filed(other); });
    }
  });
  for (std::uint32_t slot : dropped_) drop_subterm(bank, slot);
}

void SubtermInstanceIndex::matching_by_symbol(const TermBank& bank, TermId t, bool linear,
                                              std::vector<std::uint32_t>& out) const {
  const std::uint64_t symbol = top_symbol(bank.node(t));
  const auto found = by_symbol_.find(symbol);
  if (found == by_symbol_.end()) return;
  for (std::uint32_t slot : found->second.slots) {
    // A stale entry's slot is free or holds another term now.
    const TermId candidate = subterms_[slot].term;
    if (!candidate.valid() || subterm_slot(candidate) != slot + 1 || top_symbol(bank.node(candidate)) != symbol) continue;
    // Over distinct variables every term under the symbol is an instance.
    sigma_.clear();
    if (linear || match_term(bank, t, candidate, sigma_)) out.push_back(slot);
  }
}

void SubtermInstanceIndex::clauses_with_instances(const TermBank& bank, TermId pattern,
                                                  std::vector<std::uint64_t>& out) const {
  // Down to the pattern's most selective part: a ground subterm (whose
  // one instance is itself, so its parents are the next level) or a symbol
  // over variables (every filed term under it), whichever starts the climb
  // with the fewest terms. Every instance holds each ground subterm of the
  // pattern, so one that is not filed means there is none.
  path_.clear();
  level_.clear();
  seen_variables_.clear();
  const bool linear = is_linear(bank, pattern, seen_variables_);
  parts_.clear();
  parts_.push_back(Part{pattern, kNoPart, 0});
  std::size_t best = kNoPart;
  std::size_t best_cost = 0;
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    const TermId t = parts_[i].term;
    const TermNode& n = bank.node(t);
    std::size_t cost;
    if (n.ground) {
      const std::uint32_t slot = subterm_slot(t);
      if (slot == 0) return;
      cost = i == 0 ? 1 : subterms_[slot - 1].parents.size();
    } else {
      bool variables_only = true;
      for (std::uint32_t j = 0; j < n.arity; ++j) {
        if (bank.is_variable(n.args[j])) continue;
        variables_only = false;
        parts_.push_back(Part{n.args[j], i, j});
      }
      if (!variables_only) continue;
      const auto found = by_symbol_.find(top_symbol(n));
      cost = found == by_symbol_.end() ? 0 : found->second.slots.size();
    }
    if (best == kNoPart || cost < best_cost) {
      best = i;
      best_cost = cost;
    }
  }
  const TermId bottom = parts_[best].term;
  if (bank.node(bottom).ground) {
    level_.push_back(subterm_slot(bottom) - 1);
  } else {
    seen_variables_.clear();
    matching_by_symbol(bank, bottom, is_linear(bank, bottom, seen_variables_), level_);
  }
  for (std::size_t i = best; parts_[i].parent != kNoPart; i = parts_[i].parent) {
    path_.push_back(Step{parts_[parts_[i].parent].term, parts_[i].position});
  }
  std::reverse(path_.begin(), path_.end());
  // Up: the instances of a level are the matching parents of the instances
  // of the argument followed, at that argument.
  for (std::size_t k = path_.size(); k-- > 0 && !level_.empty();) {
    const Step step = path_[k];
    const std::uint64_t symbol = top_symbol(bank.node(step.pattern));
    next_level_.clear();
    if (seen_at_.size() < subterms_.size()) seen_at_.resize(subterms_.size(), 0);
    if (++level_stamp_ == 0) {
      std::fill(seen_at_.begin(), seen_at_.end(), 0);
      level_stamp_ = 1;
    }
    for (std::uint32_t slot : level_) {
      const TermId argument = subterms_[slot].term;
      for (std::uint32_t parent : subterms_[slot].parents) {
        const TermId candidate = subterms_[parent].term;
        if (!candidate.valid() || subterm_slot(candidate) != parent + 1) continue;  // stale
        const TermNode& c = bank.node(candidate);
        if (top_symbol(c) != symbol || c.args[step.position] != argument) continue;
        // A parent meets one argument here, but may be listed twice under
        // it when its slot was reused.
        if (seen_at_[parent] == level_stamp_) continue;
        seen_at_[parent] = level_stamp_;
        next_level_.push_back(parent);
      }
    }
    // The argument followed is an instance already; the others are checked
    // here, each on its own. Variables shared between arguments are
    // checked by matching the whole pattern at the top.
    const bool whole = k == 0 && !linear;
    const auto pattern_args = bank.args(step.pattern);
    level_.clear();
    for (std::uint32_t parent : next_level_) {
      const TermId candidate = subterms_[parent].term;
      bool instance = true;
      if (whole) {
        sigma_.clear();
        instance = match_term(bank, step.pattern, candidate, sigma_);
      } else {
        const auto candidate_args = bank.args(candidate);
        for (std::uint32_t j = 0; j < pattern_args.size() && instance; ++j) {
          if (j == step.position || bank.is_variable(pattern_args[j])) continue;
          sigma_.clear();
          instance = match_term(bank, pattern_args[j], candidate_args[j], sigma_);
        }
      }
      if (instance) level_.push_back(parent);
    }
  }
  const std::size_t first_found = out.size();
  for (std::uint32_t slot : level_) {
    for (std::uint64_t id : subterms_[slot].clauses) {
      if (is_filed(id)) out.push_back(id);
    }
  }
  std::sort(out.begin() + static_cast<std::ptrdiff_t>(first_found), out.end());
  out.erase(std::unique(out.begin() + static_cast<std::ptrdiff_t>(first_found), out.end()), out.end());
}

}  // namespace kestrimund
