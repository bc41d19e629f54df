/*
 * Writes terms out in pre-order and files them in a trie keyed by symbol, so that a query's
 * generalizations or instances are found by walking the trie in step with the query's keys. insert
 * and remove flatten the pattern into scratch_ and follow child from the root node; insert creates
 * the missing nodes, and the ids kept at the node reached after the last key are the filed
 * entries. generalizations and instances each run a depth-first search over an explicit stack of
 * trie node and query position. Where a variable meets a whole subterm, the search jumps over it
 * by its end position or by counting subterms still to pass. remove drops an id but never a node,
 * so the trie only grows.
 */
#include "saturation/discrimination_tree.h"

#include <algorithm>

#include "fol/internal_error.h"
#include "fol/keys.h"
#include "fol/small_stack.h"

namespace kestrimund {
namespace {

// Distinct for distinct (kind, name, arity); never the wildcard.
std::uint64_t symbol_key(const TermNode& n) { return exact_symbol_key(n.kind != TermKind::Constant, n.name, n.arity); }

}  // namespace

void FlatTerm::append(const TermBank& bank, TermId root) {
  // Pre-order with an explicit stack writes the positions in order, so the
  // three vectors grow by appending (nothing is zero-filled first). A
  // subterm's slice is as long as its symbol count, so its end is known when
  // its first key is written.
  const std::size_t start = keys.size();
  // The vectors' size after this term; reserving at least double the capacity keeps repeated
  // appends of several terms amortized.
  const std::size_t total = start + bank.node(root).symbol_count;
  if (keys.capacity() < total) {
    const std::size_t capacity = std::max(total, 2 * keys.capacity());
    keys.reserve(capacity);
    ends.reserve(capacity);
    terms.reserve(capacity);
  }
  // Arguments are pushed last to first, so the first argument is popped next and positions come
  // out in pre-order.
  SmallStack<TermId, 64> pending;
  pending.push(root);
  while (!pending.empty()) {
    const TermId t = pending.pop();
    const TermNode& n = bank.node(t);
    const std::size_t position = keys.size();
    // For example, f(a, x) written at position 4 has three symbols, so its end is 7, a's is 6 and
    // x's is 7.
    ends.push_back(static_cast<std::uint32_t>(position + n.symbol_count));
    terms.push_back(t);
    if (n.kind == TermKind::Variable) {
      keys.push_back(kWildcard);
      continue;
    }
    keys.push_back(symbol_key(n));
    for (std::uint32_t i = n.arity; i-- > 0;) pending.push(n.args[i]);
  }
  // Every end written above was derived from symbol_count, so a count that disagrees with the
  // nodes actually met would make all of them wrong.
  if (keys.size() != total) throw InternalError("term symbol count disagrees with its tree");
}

// Node 0 is the root that every walk starts from.
DiscriminationTree::DiscriminationTree() : nodes_(1) {}

// The wildcard key has its own child; any other key is compared with the first child's key, then
// searched linearly among the further children. kNone when there is no such child.
std::uint32_t DiscriminationTree::child(std::uint32_t node, std::uint64_t key) const {
  const Node& n = nodes_[node];
  if (key == FlatTerm::kWildcard) return n.wildcard_child;
  if (n.first_child == kNone) return kNone;
  if (n.first_key == key) return n.first_child;
  if (n.more_children == kNone) return kNone;
  for (const auto& [k, c] : more_children_[n.more_children]) {
    if (k == key) return c;
  }
  return kNone;
}

// Filing the same id twice under the same pattern lists it twice and counts it twice.
void DiscriminationTree::insert(const TermBank& bank, TermId pattern, std::uint64_t id) {
  scratch_.clear();
  scratch_.append(bank, pattern);
  std::uint32_t node = 0;
  for (std::uint64_t key : scratch_.keys) {
    std::uint32_t next = child(node, key);
    if (next == kNone) {
      next = static_cast<std::uint32_t>(nodes_.size());
      // Node indices are 32 bits, and the all-ones value is kNone.
      if (next == kNone) throw InternalError("discrimination tree is full");
      nodes_.emplace_back();
      // The parent is looked up only after emplace_back, which may move the nodes.
      Node& parent = nodes_[node];
      if (key == FlatTerm::kWildcard) {
        parent.wildcard_child = next;
      } else if (parent.first_child == kNone) {
        parent.first_key = key;
        parent.first_child = next;
      } else {
        if (parent.more_children == kNone) {
          parent.more_children = static_cast<std::uint32_t>(more_children_.size());
          more_children_.emplace_back();
        }
        more_children_[parent.more_children].emplace_back(key, next);
      }
    }
    node = next;
  }
  if (nodes_[node].ids == kNone) {
    nodes_[node].ids = static_cast<std::uint32_t>(ids_.size());
    ids_.emplace_back();
  }
  ids_[nodes_[node].ids].push_back(id);
  ++pattern_count_;
}

// Follows the same path without creating nodes; only the first matching copy of the id is erased.
void DiscriminationTree::remove(const TermBank& bank, TermId pattern, std::uint64_t id) {
  scratch_.clear();
  scratch_.append(bank, pattern);
  std::uint32_t node = 0;
  for (std::uint64_t key : scratch_.keys) {
    node = child(node, key);
    if (node == kNone) return;
  }
  if (nodes_[node].ids == kNone) return;
  auto& ids = ids_[nodes_[node].ids];
  if (auto it = std::find(ids.begin(), ids.end(), id); it != ids.end()) {
    ids.erase(it);
    --pattern_count_;
  }
}

// A pattern variable (the wildcard child) consumes the whole query subterm at the position by
// jumping to its end, and a pattern symbol consumes one key. For query f(a, x) with keys f, a, *
// at positions 0 to 2, pattern f(y, z) goes from position 1 to ends[1] = 2 and then to 3, the end,
// where its ids are appended.
void DiscriminationTree::generalizations(const FlatTerm& query, std::size_t start,
                                         std::vector<std::uint64_t>& out) const {
  const std::uint32_t end = query.ends[start];
  stack_.clear();
  stack_.emplace_back(0, static_cast<std::uint32_t>(start));
  while (!stack_.empty()) {
    auto [node, position] = stack_.back();
    stack_.pop_back();
    const Node& n = nodes_[node];
    if (position == end) {
      append_ids(n, out);
      continue;
    }
    if (n.wildcard_child != kNone) stack_.emplace_back(n.wildcard_child, query.ends[position]);
    const std::uint64_t key = query.keys[position];
    if (key == FlatTerm::kWildcard) continue;  // only a pattern variable matches a variable
    if (const std::uint32_t c = child(node, key); c != kNone) stack_.emplace_back(c, position + 1);
  }
}

// to_skip counts filed subterms still to pass while a query variable is being matched. Passing a
// symbol of arity k replaces one pending subterm with its k arguments. For query x against filed
// g(a, b), the count goes 1, then 2 at g, 1 at a and 0 at b, and the ids are then appended.
void DiscriminationTree::instances(const FlatTerm& query, std::size_t start, std::vector<std::uint64_t>& out) const {
  const std::uint32_t end = query.ends[start];
  instance_stack_.clear();
  instance_stack_.push_back({0, static_cast<std::uint32_t>(start), 0});
  while (!instance_stack_.empty()) {
    const InstanceStep step = instance_stack_.back();
    instance_stack_.pop_back();
    const Node& n = nodes_[step.node];
    if (step.to_skip > 0) {
      // Inside a filed subterm that a query variable stands for: every
      // branch passes one more symbol, whose arguments are passed as well.
      if (n.wildcard_child != kNone) instance_stack_.push_back({n.wildcard_child, step.position, step.to_skip - 1});
      for_each_child(n, [&](std::uint64_t k, std::uint32_t c) {
        instance_stack_.push_back({c, step.position, step.to_skip - 1 + exact_symbol_key_arity(k)});
      });
      continue;
    }
    // Tested only once to_skip is 0, so ids at a node in the middle of a skipped subterm are not
    // reported.
    if (step.position == end) {
      append_ids(n, out);
      continue;
    }
    const std::uint64_t key = query.keys[step.position];
    if (key == FlatTerm::kWildcard) {
      // A query variable stands for one whole filed subterm.
      instance_stack_.push_back({step.node, step.position + 1, 1});
      continue;
    }
    // A filed variable is no instance of a query symbol.
    if (const std::uint32_t c = child(step.node, key); c != kNone) instance_stack_.push_back({c, step.position + 1, 0});
  }
}

}  // namespace kestrimund
