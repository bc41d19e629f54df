#include "saturation/subterm_instance_index.h"

#include <algorithm>
#include <string>

#include "fol/internal_error.h"

namespace kestrimund {

namespace {

constexpr std::size_t kCompactionFloor = 16;

}  // namespace

SubtermInstanceIndex::SubtermInstanceIndex() : nodes_(1) {}

std::uint32_t SubtermInstanceIndex::new_node(std::uint32_t parent, std::uint64_t key, std::uint32_t arity) {
  std::uint32_t n;
  if (!free_nodes_.empty()) {
    n = free_nodes_.back();
    free_nodes_.pop_back();
  } else {
    n = static_cast<std::uint32_t>(nodes_.size());
    nodes_.emplace_back();
  }
  Node& node = nodes_[n];
  node = Node{};
  node.key = key;
  node.arity = arity;
  node.parent = parent;
  node.next_sibling = nodes_[parent].first_child;
  nodes_[parent].first_child = n;
  return n;
}

std::uint32_t SubtermInstanceIndex::new_subterm(const TermBank& bank, std::size_t flat_start) {
  // The path of the subterm is its slice of the flattened argument.
  std::uint32_t node = 0;
  for (std::size_t j = flat_start; j < flat_.ends[flat_start]; ++j) {
    const std::uint64_t key = flat_.keys[j];
    std::uint32_t next = nodes_[node].first_child;
    while (next != kNone && nodes_[next].key != key) next = nodes_[next].next_sibling;
    if (next == kNone) next = new_node(node, key, bank.node(flat_.terms[j]).arity);
    node = next;
  }
  std::uint32_t slot;
  if (!free_subterms_.empty()) {
    slot = free_subterms_.back();
    free_subterms_.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(subterms_.size());
    subterms_.emplace_back();
  }
  const TermId t = flat_.terms[flat_start];
  Subterm& s = subterms_[slot];
  s.term = t;
  s.leaf = node;
  s.next_at_leaf = nodes_[node].first_subterm;
  s.visit = 0;
  s.holders = 0;
  s.clauses.clear();
  nodes_[node].first_subterm = slot;
  if (slot_of_term_.size() <= t.index) slot_of_term_.resize(std::max<std::size_t>(t.index + 1, slot_of_term_.size() * 3 / 2), 0);
  slot_of_term_[t.index] = slot + 1;
  return slot + 1;
}

void SubtermInstanceIndex::drop_subterm(std::uint32_t slot) {
  Subterm& s = subterms_[slot];
  std::uint32_t* link = &nodes_[s.leaf].first_subterm;
  while (*link != slot) link = &subterms_[*link].next_at_leaf;
  *link = s.next_at_leaf;
  // Nodes that lead to no subterm any more leave the tree.
  std::uint32_t node = s.leaf;
  while (node != 0 && nodes_[node].first_child == kNone && nodes_[node].first_subterm == kNone) {
    const std::uint32_t parent = nodes_[node].parent;
    std::uint32_t* child = &nodes_[parent].first_child;
    while (*child != node) child = &nodes_[*child].next_sibling;
    *child = nodes_[node].next_sibling;
    free_nodes_.push_back(node);
    node = parent;
  }
  slot_of_term_[s.term.index] = 0;
  std::vector<std::uint64_t>().swap(s.clauses);
  s.leaf = kNone;
  free_subterms_.push_back(slot);
}

void SubtermInstanceIndex::start_pass() {
  if (++pass_ == 0) {
    // After 2^32 passes the stamps start again.
    for (Subterm& s : subterms_) s.visit = 0;
    pass_ = 1;
  }
}

void SubtermInstanceIndex::insert(const TermBank& bank, const Clause& clause, std::uint64_t id) {
  if (filing_.size() <= id) filing_.resize(std::max<std::size_t>(id + 1, filing_.size() * 3 / 2), Filing::Never);
  if (filing_[id] != Filing::Never) throw InternalError("clause " + std::to_string(id) + " filed twice in the subterm index");
  filing_[id] = Filing::Filed;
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
        if (slot == 0) slot = new_subterm(bank, i);
        Subterm& s = subterms_[slot - 1];
        if (s.visit == pass_) {
          i = flat_.ends[i];  // met earlier in this clause, and so was everything inside
          continue;
        }
        s.visit = pass_;
        s.clauses.push_back(id);
        ++s.holders;
        ++i;
      }
    }
  }
}

void SubtermInstanceIndex::remove(const TermBank& bank, const Clause& clause, std::uint64_t id) {
  if (!is_filed(id)) return;
  filing_[id] = Filing::Removed;
  start_pass();
  dropped_.clear();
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
        const std::uint32_t slot = subterm_slot(flat_.terms[i]);
        if (slot == 0) throw InternalError("clause " + std::to_string(id) + " holds a subterm the index never filed");
        Subterm& s = subterms_[slot - 1];
        if (s.visit == pass_) {
          i = flat_.ends[i];
          continue;
        }
        s.visit = pass_;
        if (--s.holders == 0) {
          dropped_.push_back(slot - 1);  // after the pass: later occurrences in this clause still find it
        } else if (s.clauses.size() >= kCompactionFloor && s.holders * 2 <= s.clauses.size()) {
          std::erase_if(s.clauses, [&](std::uint64_t other) { return !is_filed(other); });
        }
        ++i;
      }
    }
  }
  for (std::uint32_t slot : dropped_) drop_subterm(slot);
}

void SubtermInstanceIndex::clauses_with_instances(const TermBank& bank, TermId pattern,
                                                  std::vector<std::uint64_t>& out) const {
  const std::size_t first_found = out.size();
  query_.clear();
  query_.append(bank, pattern);
  const auto size = static_cast<std::uint32_t>(query_.size());
  frames_.clear();
  frames_.push_back(Frame{0, 0, 0});
  while (!frames_.empty()) {
    const Frame frame = frames_.back();
    frames_.pop_back();
    const Node& node = nodes_[frame.node];
    if (frame.skipping > 0) {
      // Passing over one whole indexed term for a pattern variable: each
      // child takes its symbol and leaves its arguments to pass over.
      for (std::uint32_t c = node.first_child; c != kNone; c = nodes_[c].next_sibling) {
        frames_.push_back(Frame{c, frame.position, frame.skipping - 1 + nodes_[c].arity});
      }
      continue;
    }
    if (frame.position == size) {
      // The pattern's variables were taken as distinct; matching confirms.
      for (std::uint32_t slot = node.first_subterm; slot != kNone; slot = subterms_[slot].next_at_leaf) {
        const Subterm& s = subterms_[slot];
        sigma_.clear();
        if (!match_term(bank, pattern, s.term, sigma_)) continue;
        for (std::uint64_t id : s.clauses) {
          if (is_filed(id)) out.push_back(id);
        }
      }
      continue;
    }
    const std::uint64_t key = query_.keys[frame.position];
    if (key == FlatTerm::kWildcard) {
      frames_.push_back(Frame{frame.node, query_.ends[frame.position], 1});
      continue;
    }
    // A pattern symbol meets only the same symbol (an indexed variable is
    // no instance of it).
    for (std::uint32_t c = node.first_child; c != kNone; c = nodes_[c].next_sibling) {
      if (nodes_[c].key == key) {
        frames_.push_back(Frame{c, frame.position + 1, 0});
        break;
      }
    }
  }
  std::sort(out.begin() + static_cast<std::ptrdiff_t>(first_found), out.end());
  out.erase(std::unique(out.begin() + static_cast<std::ptrdiff_t>(first_found), out.end()), out.end());
}

}  // namespace kestrimund
