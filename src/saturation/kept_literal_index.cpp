#include "saturation/kept_literal_index.h"

#include <algorithm>

#include "fol/keys.h"
#include "fol/term_queries.h"

namespace kestrimund {

namespace {

constexpr std::size_t kShortList = 64;

// Some variable occurs twice: the tree's answers then need matching.
bool repeats_a_variable(const TermBank& bank, TermId atom) {
  if (bank.node(atom).ground) return false;
  std::vector<TermId> variables = term_variables(bank, atom);
  std::sort(variables.begin(), variables.end());
  return std::adjacent_find(variables.begin(), variables.end()) != variables.end();
}

std::uint64_t predicate_list(const TermNode& atom, bool polarity) {
  return hash_mix(literal_symbol_key(atom.name, atom.arity, polarity));
}

std::uint64_t refined_list(std::uint64_t predicate, const TermNode& argument, std::uint32_t position) {
  return literal_argument_key(predicate, argument.name, argument.arity, static_cast<std::uint64_t>(argument.kind),
                              position);
}

// Files `id` in an ascending list, once.
void file_once(std::vector<std::uint64_t>& ids, std::uint64_t id) {
  if (ids.empty() || ids.back() < id) {
    ids.push_back(id);
    return;
  }
  const auto at = std::lower_bound(ids.begin(), ids.end(), id);
  if (at == ids.end() || *at != id) ids.insert(at, id);
}

// Keeps the ids of `ids` (ascending) that `list` (ascending) holds too,
// advancing through `list` by galloping: a few steps per kept id.
void keep_common(std::vector<std::uint64_t>& ids, std::span<const std::uint64_t> list) {
  std::size_t kept = 0;
  std::size_t cursor = 0;
  for (std::uint64_t id : ids) {
    std::size_t step = 1;
    std::size_t high = cursor;
    while (high < list.size() && list[high] < id) {
      cursor = high + 1;
      high += step;
      step *= 2;
    }
    high = std::min(high, list.size());
    cursor = static_cast<std::size_t>(std::lower_bound(list.begin() + static_cast<std::ptrdiff_t>(cursor),
                                                       list.begin() + static_cast<std::ptrdiff_t>(high), id) -
                                      list.begin());
    if (cursor == list.size()) break;
    if (list[cursor] == id) ids[kept++] = id;
  }
  ids.resize(kept);
}

// Every literal filed in a list of `literal` is an instance of it: the
// literal repeats no variable, and its arguments are variables but for at
// most one, in the first two places, a symbol whose arguments are all
// variables.
bool lists_are_exact(const TermBank& bank, const Literal& literal) {
  const TermNode& atom = bank.node(literal.atom);
  std::size_t symbols = 0;
  for (std::uint32_t i = 0; i < atom.arity; ++i) {
    const TermNode& argument = bank.node(atom.args[i]);
    if (argument.kind == TermKind::Variable) continue;
    if (i >= 2 || ++symbols > 1) return false;
    for (std::uint32_t j = 0; j < argument.arity; ++j) {
      if (bank.node(argument.args[j]).kind != TermKind::Variable) return false;
    }
  }
  return !repeats_a_variable(bank, literal.atom);
}

}  // namespace

std::size_t KeptLiteralIndex::filing_lists(const TermBank& bank, const Literal& literal, std::uint64_t codes[3]) {
  const TermNode& atom = bank.node(literal.atom);
  const std::uint64_t predicate = predicate_list(atom, literal.polarity);
  std::size_t count = 0;
  codes[count++] = predicate;
  for (std::uint32_t i = 0; i < 2 && i < atom.arity; ++i) {
    const TermNode& argument = bank.node(atom.args[i]);
    if (argument.kind != TermKind::Variable) codes[count++] = refined_list(predicate, argument, i);
  }
  return count;
}

std::size_t KeptLiteralIndex::instance_lists(const TermBank& bank, const Literal& literal, std::uint64_t codes[2]) {
  std::uint64_t filing[3];
  const std::size_t count = filing_lists(bank, literal, filing);
  // An instance keeps every non-variable argument's top symbol.
  if (count == 1) {
    codes[0] = filing[0];
    return 1;
  }
  std::copy(filing + 1, filing + count, codes);
  return count - 1;
}

std::span<const std::uint64_t> KeptLiteralIndex::list(std::uint64_t code) const {
  const auto it = lists_.find(code);
  if (it == lists_.end()) return {};
  return it->second.ids;
}

void KeptLiteralIndex::insert(const TermBank& bank, std::span<const Literal> literals, std::uint64_t id) {
  if (filed_ids_.size() <= id) {
    filed_ids_.resize(std::max<std::size_t>(id + 1, filed_ids_.size() * 2), 0);
    list_masks_.resize(filed_ids_.size(), 0);
  }
  filed_ids_[id] = 1;
  list_masks_[id] = 0;
  for (const Literal& literal : literals) {
    auto [it, added] = slot_of_.try_emplace(literal_code(literal), 0);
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
      atoms_[literal.polarity ? 1 : 0].insert(bank, literal.atom, slot);
    }
    // Once per literal, also when the clause holds it twice.
    if (std::find(literals.begin(), literals.end(), literal) != literals.begin() + (&literal - literals.data())) continue;
    FiledLiteral& filed = filed_[it->second];
    file_once(filed.clauses, id);  // may be there still from an earlier filing
    ++filed.live;
    ++entry_count_;
    std::uint64_t codes[3];
    for (std::size_t i = 0, n = filing_lists(bank, literal, codes); i < n; ++i) {
      file_once(lists_[codes[i]].ids, id);
      list_masks_[id] |= list_bit(codes[i]);
    }
  }
}

void KeptLiteralIndex::remove(const TermBank& bank, std::span<const Literal> literals, std::uint64_t id) {
  if (!is_filed(id)) return;
  filed_ids_[id] = 0;
  for (const Literal& literal : literals) {
    const auto it = slot_of_.find(literal_code(literal));
    if (it == slot_of_.end()) continue;
    const std::uint32_t slot = it->second;
    FiledLiteral& filed = filed_[slot];
    // Once per literal, also when the clause holds it twice.
    if (std::find(literals.begin(), literals.end(), literal) != literals.begin() + (&literal - literals.data())) continue;
    --filed.live;
    --entry_count_;
    // The lists learn that one more of their ids left, and drop the ids
    // that left once they are half of the list.
    std::uint64_t codes[3];
    for (std::size_t i = 0, n = filing_lists(bank, literal, codes); i < n; ++i) {
      const auto entry = lists_.find(codes[i]);
      if (entry == lists_.end()) continue;
      ClauseList& list = entry->second;
      if (++list.left * 2 < list.ids.size()) continue;
      std::erase_if(list.ids, [&](std::uint64_t other) { return !is_filed(other); });
      list.left = 0;
      if (list.ids.empty()) lists_.erase(entry);
    }
    if (filed.live != 0) {
      if (2 * filed.live <= filed.clauses.size()) {
        std::erase_if(filed.clauses, [&](std::uint64_t other) { return !is_filed(other); });
      }
      continue;
    }
    atoms_[literal.polarity ? 1 : 0].remove(bank, literal.atom, slot);
    filed.clauses.clear();
    filed.clauses.shrink_to_fit();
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
  if (!repeats_a_variable(bank, literal.atom)) return;
  // The tree does not check repeated variables: matching does.
  std::erase_if(slots, [&](std::uint64_t slot) {
    sigma_.clear();
    return !match_term(bank, literal.atom, filed_[slot].atom, sigma_);
  });
}

void KeptLiteralIndex::clauses_with_instances(const TermBank& bank, std::span<const Literal> pattern,
                                              std::vector<std::uint64_t>& out) {
  out.clear();
  if (pattern.empty()) return;
  order_.clear();
  std::uint64_t required = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    std::uint64_t codes[2];
    std::size_t bound = static_cast<std::size_t>(-1);
    for (std::size_t k = 0, n = instance_lists(bank, pattern[i], codes); k < n; ++k) {
      bound = std::min(bound, list(codes[k]).size());
      required |= list_bit(codes[k]);
    }
    if (bound == 0) return;
    order_.emplace_back(bound, i);
  }
  // The literal filed least often bounds the candidates: the clauses of its
  // instances. The lists of the others sift them.
  std::sort(order_.begin(), order_.end());
  const Literal& rarest = pattern[order_[0].second];
  std::uint64_t codes[2];
  // Its shortest list holds the clauses of its instances, and no others
  // when the lists are exact; a short list is read at once, a long one only
  // when the tree cannot find fewer.
  if (order_[0].first <= kShortList || lists_are_exact(bank, rarest)) {
    const std::size_t n = instance_lists(bank, rarest, codes);
    const std::size_t shortest = n == 2 && list(codes[1]).size() < list(codes[0]).size() ? 1 : 0;
    for (std::uint64_t id : list(codes[shortest])) {
      if (is_filed(id) && (list_masks_[id] & required) == required) out.push_back(id);
    }
    if (n == 2) keep_common(out, list(codes[1 - shortest]));
  } else {
    instance_slots(bank, rarest, slots_);
    for (std::uint64_t slot : slots_) {
      const std::vector<std::uint64_t>& clauses = filed_[slot].clauses;
      out.insert(out.end(), clauses.begin(), clauses.end());
    }
    std::erase_if(out, [&](std::uint64_t id) { return !is_filed(id) || (list_masks_[id] & required) != required; });
    if (slots_.size() > 1) {
      std::sort(out.begin(), out.end());
      out.erase(std::unique(out.begin(), out.end()), out.end());
    }
  }
  for (std::size_t k = 1; k < order_.size() && !out.empty(); ++k) {
    for (std::size_t j = 0, n = instance_lists(bank, pattern[order_[k].second], codes); j < n; ++j) {
      keep_common(out, list(codes[j]));
    }
  }
}

}  // namespace kestrimund
