#include "saturation/kept_literal_index.h"

#include <algorithm>

#include "fol/hash_mix.h"
#include "fol/small_stack.h"

namespace kestrimund {

namespace {

// Some variable may occur twice (a literal with very many variables is
// taken to): the tree's answers then need matching.
bool may_repeat_a_variable(const TermBank& bank, TermId atom) {
  if (bank.node(atom).ground) return false;
  constexpr std::size_t kTracked = 16;
  TermId seen[kTracked];
  std::size_t seen_count = 0;
  SmallStack<TermId, 32> pending;
  pending.push(atom);
  while (!pending.empty()) {
    const TermId t = pending.pop();
    const TermNode& n = bank.node(t);
    if (n.ground) continue;
    if (n.kind == TermKind::Variable) {
      if (seen_count == kTracked || std::find(seen, seen + seen_count, t) != seen + seen_count) return true;
      seen[seen_count++] = t;
      continue;
    }
    for (std::uint32_t i = 0; i < n.arity; ++i) pending.push(n.args[i]);
  }
  return false;
}

// A quick look at the top of both atoms before matching: the predicate,
// and each argument's top symbol (the whole argument when ground).
bool may_be_instance(const TermBank& bank, const TermNode& pattern, const TermNode& atom) {
  if (pattern.name != atom.name || pattern.arity != atom.arity) return false;
  for (std::uint32_t i = 0; i < pattern.arity; ++i) {
    const TermNode& p = bank.node(pattern.args[i]);
    if (p.kind == TermKind::Variable) continue;
    if (p.ground) {
      if (pattern.args[i] != atom.args[i]) return false;
      continue;
    }
    const TermNode& a = bank.node(atom.args[i]);
    if (p.kind != a.kind || p.name != a.name || p.arity != a.arity) return false;
  }
  return true;
}

}  // namespace

std::size_t KeptLiteralIndex::estimate_codes(const TermBank& bank, const Literal& literal, std::uint64_t codes[3]) {
  const TermNode& atom = bank.node(literal.atom);
  const std::uint64_t predicate =
      hash_mix((std::uint64_t{atom.name} << 32) ^ (std::uint64_t{atom.arity} << 1) ^ (literal.polarity ? 1u : 0u));
  std::size_t count = 0;
  codes[count++] = predicate;
  for (std::uint32_t i = 0; i < 2 && i < atom.arity; ++i) {
    const TermNode& argument = bank.node(atom.args[i]);
    if (argument.kind == TermKind::Variable) continue;
    codes[count++] = hash_mix(predicate ^ ((std::uint64_t{argument.name} << 32) | (std::uint64_t{argument.arity} << 2) |
                                           (static_cast<std::uint64_t>(argument.kind) << 1) | i));
  }
  return count;
}

void KeptLiteralIndex::insert(const TermBank& bank, std::span<const Literal> literals, std::uint64_t id) {
  if (clause_slots_.size() <= id) clause_slots_.resize(std::max<std::size_t>(id + 1, clause_slots_.size() * 2), {0, 0});
  const auto first_slot = static_cast<std::uint32_t>(slot_pool_.size());
  for (const Literal& literal : literals) {
    const std::uint64_t code = literal_code(literal);
    auto [it, added] = slot_of_.try_emplace(code, 0);
    if (added) {
      std::uint32_t slot;
      if (!free_slots_.empty()) {
        slot = free_slots_.back();
        free_slots_.pop_back();
      } else {
        slot = static_cast<std::uint32_t>(filed_.size());
        filed_.emplace_back();
      }
      it->second = slot;
      filed_[slot].atom = literal.atom;
      filed_[slot].polarity = literal.polarity;
      atoms_[literal.polarity ? 1 : 0].insert(bank, literal.atom, slot);
    }
    std::vector<std::uint64_t>& clauses = filed_[it->second].clauses;
    // Clauses mostly arrive in ascending id order; a literal held twice by
    // one clause files it once.
    if (clauses.empty() || clauses.back() < id) {
      clauses.push_back(id);
    } else {
      auto at = std::lower_bound(clauses.begin(), clauses.end(), id);
      if (at != clauses.end() && *at == id) continue;
      clauses.insert(at, id);
    }
    slot_pool_.push_back(it->second);
    std::uint64_t codes[3];
    for (std::size_t i = 0, n = estimate_codes(bank, literal, codes); i < n; ++i) ++entries_by_code_[codes[i]];
    ++entry_count_;
  }
  clause_slots_[id] = {first_slot, static_cast<std::uint32_t>(slot_pool_.size()) - first_slot};
}

void KeptLiteralIndex::remove(const TermBank& bank, std::span<const Literal> literals, std::uint64_t id) {
  for (const Literal& literal : literals) {
    const auto it = slot_of_.find(literal_code(literal));
    if (it == slot_of_.end()) continue;
    const std::uint32_t slot = it->second;
    std::vector<std::uint64_t>& clauses = filed_[slot].clauses;
    const auto at = std::lower_bound(clauses.begin(), clauses.end(), id);
    if (at == clauses.end() || *at != id) continue;
    clauses.erase(at);
    --entry_count_;
    std::uint64_t codes[3];
    for (std::size_t i = 0, n = estimate_codes(bank, literal, codes); i < n; ++i) {
      if (const auto count = entries_by_code_.find(codes[i]); --count->second == 0) entries_by_code_.erase(count);
    }
    if (!clauses.empty()) continue;
    atoms_[literal.polarity ? 1 : 0].remove(bank, literal.atom, slot);
    clauses.shrink_to_fit();
    slot_of_.erase(it);
    free_slots_.push_back(slot);
  }
}

void KeptLiteralIndex::instance_slots(const TermBank& bank, const Literal& literal, std::vector<std::uint64_t>& slots) {
  slots.clear();
  if (bank.node(literal.atom).ground) {
    // A ground literal's only instance is itself.
    if (const auto it = slot_of_.find(literal_code(literal)); it != slot_of_.end()) slots.push_back(it->second);
    return;
  }
  query_.clear();
  query_.append(bank, literal.atom);
  atoms_[literal.polarity ? 1 : 0].instances(query_, 0, slots);
  if (!may_repeat_a_variable(bank, literal.atom)) return;
  // The tree does not check repeated variables: matching does.
  std::erase_if(slots, [&](std::uint64_t slot) {
    sigma_.clear();
    return !match_term(bank, literal.atom, filed_[slot].atom, sigma_);
  });
}

std::size_t KeptLiteralIndex::estimated_entries(const TermBank& bank, const Literal& literal) const {
  if (bank.node(literal.atom).ground) {
    const auto it = slot_of_.find(literal_code(literal));
    return it == slot_of_.end() ? 0 : filed_[it->second].clauses.size();
  }
  // An instance agrees with the literal on its predicate and on the top
  // symbols of its first two arguments where they are not variables.
  std::uint64_t codes[3];
  std::size_t least = static_cast<std::size_t>(-1);
  for (std::size_t i = 0, n = estimate_codes(bank, literal, codes); i < n; ++i) {
    const auto it = entries_by_code_.find(codes[i]);
    least = std::min<std::size_t>(least, it == entries_by_code_.end() ? 0 : it->second);
  }
  return least;
}

void KeptLiteralIndex::clauses_with_instances(const TermBank& bank, std::span<const Literal> pattern,
                                              std::vector<std::uint64_t>& out) {
  out.clear();
  if (pattern.empty()) return;
  order_.clear();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const std::size_t estimate = estimated_entries(bank, pattern[i]);
    if (estimate == 0) return;
    order_.emplace_back(estimate, i);
  }
  // The literal with the fewest filed entries under its predicate bounds
  // the candidates; the others sift them.
  std::sort(order_.begin(), order_.end());
  instance_slots(bank, pattern[order_[0].second], slots_);
  if (slots_.size() == 1) {
    const std::vector<std::uint64_t>& clauses = filed_[slots_[0]].clauses;
    out.assign(clauses.begin(), clauses.end());
  } else {
    // Collected once each, unordered; the few that survive are sorted.
    const std::uint32_t round = next_round();
    for (std::uint64_t slot : slots_) {
      for (std::uint64_t id : filed_[slot].clauses) {
        if (id >= clause_mark_.size()) clause_mark_.resize(std::max<std::size_t>(id + 1, clause_mark_.size() * 2), 0);
        if (clause_mark_[id] == round) continue;
        clause_mark_[id] = round;
        out.push_back(id);
      }
    }
  }
  if (slot_mark_.size() < filed_.size()) {
    slot_mark_.resize(filed_.size() + filed_.size() / 2, 0);
    slot_is_instance_.resize(slot_mark_.size(), 0);
  }
  for (std::size_t k = 1; k < order_.size() && !out.empty(); ++k) {
    const Literal& literal = pattern[order_[k].second];
    const std::uint32_t round = next_round();
    if (order_[k].first <= 4 * out.size()) {
      // Few entries: mark the clauses of every instance.
      instance_slots(bank, literal, slots_);
      for (std::uint64_t slot : slots_) {
        for (std::uint64_t id : filed_[slot].clauses) {
          if (id >= clause_mark_.size()) clause_mark_.resize(std::max<std::size_t>(id + 1, clause_mark_.size() * 2), 0);
          clause_mark_[id] = round;
        }
      }
      std::erase_if(out, [&](std::uint64_t id) { return id >= clause_mark_.size() || clause_mark_[id] != round; });
      continue;
    }
    // Few candidates: look at their literals, each distinct one once. The
    // look is at the top symbols only: the exact test does the rest.
    const TermNode& atom = bank.node(literal.atom);
    std::erase_if(out, [&](std::uint64_t id) {
      const auto [begin, count] = clause_slots_[id];
      for (std::uint32_t i = begin; i < begin + count; ++i) {
        const std::uint32_t slot = slot_pool_[i];
        if (slot_mark_[slot] != round) {
          slot_mark_[slot] = round;
          const FiledLiteral& filed = filed_[slot];
          slot_is_instance_[slot] =
              filed.polarity == literal.polarity && may_be_instance(bank, atom, bank.node(filed.atom)) ? 1 : 0;
        }
        if (slot_is_instance_[slot]) return false;
      }
      return true;
    });
  }
  if (slots_.size() > 1 || order_.size() > 1) std::sort(out.begin(), out.end());
}

std::uint32_t KeptLiteralIndex::next_round() {
  if (++round_ == 0) {
    std::fill(clause_mark_.begin(), clause_mark_.end(), 0);
    std::fill(slot_mark_.begin(), slot_mark_.end(), 0);
    round_ = 1;
  }
  return round_;
}

}  // namespace kestrimund
