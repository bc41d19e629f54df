/*
 * Stores ids in a trie whose edges are keys. Each filed set is one path from the root in ascending
 * key order, and subsets_of answers which filed sets a sorted query holds. Node 0 is the root, and
 * its children are kept twice: in its sorted children vector and in root_table_, an
 * open-addressing table that insert keeps in step. Every other node's children are found by binary
 * search. Nodes are only ever appended, so node numbers stay valid; remove only drops an id from a
 * node's list.
 */
#include "saturation/key_subset_index.h"

#include <algorithm>
#include <bit>

#include "fol/keys.h"

namespace kestrimund {

namespace {

constexpr auto kByKey = [](const std::pair<std::uint64_t, std::uint32_t>& child, std::uint64_t key) {
  return child.first < key;
};

}  // namespace

// Node 0 exists from the start as the root; an id filed under an empty key set lands there, and
// every query returns it.
KeySubsetIndex::KeySubsetIndex() : nodes_(1) {}

std::uint32_t KeySubsetIndex::find_root_child(std::uint64_t key) const {
  if (root_table_.empty()) return kNone;
  const unsigned bits = static_cast<unsigned>(std::countr_zero(root_table_.size()));
  const std::size_t mask = root_table_.size() - 1;
  // Linear probing from the slot fibonacci_slot gives. The loop stops at the key or at an empty
  // slot, and an empty slot always exists because the table is kept at most half full.
  for (std::size_t slot = fibonacci_slot(key, bits);; slot = (slot + 1) & mask) {
    const auto& [filed, child] = root_table_[slot];
    if (child == kNone || filed == key) return child;
  }
}

void KeySubsetIndex::file_root_child(std::uint64_t key, std::uint32_t child) {
  // The caller has already inserted the new child, so filed counts it. Past half full the table is
  // rebuilt at four times the count: with filed 9 in a 16-slot table, 18 > 16 gives bit_ceil(36) =
  // 64 slots. The first call, on an empty table, makes 16 slots.
  const std::size_t filed = nodes_[0].children.size();  // already holds the new child
  if (filed * 2 > root_table_.size()) {
    root_table_.assign(std::max<std::size_t>(16, std::bit_ceil(filed * 4)), {0, kNone});
    for (const auto& [k, c] : nodes_[0].children) {
      // The new key is skipped here and filed below. These recursive calls cannot trigger another
      // rebuild, since the new size is at least four times filed.
      if (k != key) file_root_child(k, c);
    }
  }
  const unsigned bits = static_cast<unsigned>(std::countr_zero(root_table_.size()));
  const std::size_t mask = root_table_.size() - 1;
  std::size_t slot = fibonacci_slot(key, bits);
  while (root_table_[slot].second != kNone) slot = (slot + 1) & mask;
  root_table_[slot] = {key, child};
}

std::uint32_t KeySubsetIndex::find_child(std::uint32_t node, std::uint64_t key) const {
  if (node == 0) return find_root_child(key);
  const auto& children = nodes_[node].children;
  const auto at = std::lower_bound(children.begin(), children.end(), key, kByKey);
  return at != children.end() && at->first == key ? at->second : kNone;
}

void KeySubsetIndex::insert(std::span<const std::uint64_t> keys, std::uint64_t id) {
  std::uint32_t node = 0;
  for (std::uint64_t key : keys) {
    auto& children = nodes_[node].children;
    const auto at = std::lower_bound(children.begin(), children.end(), key, kByKey);
    if (at != children.end() && at->first == key) {
      node = at->second;
      continue;
    }
    // The child is inserted before nodes_.emplace_back, because that call may reallocate nodes_
    // and leave the `children` reference dangling.
    const auto created = static_cast<std::uint32_t>(nodes_.size());
    children.insert(at, {key, created});
    nodes_.emplace_back();
    if (node == 0) file_root_child(key, created);
    node = created;
  }
  // Inserting the same id under the same keys again files it twice and counts it twice.
  nodes_[node].ids.push_back(id);
  ++size_;
}

void KeySubsetIndex::remove(std::span<const std::uint64_t> keys, std::uint64_t id) {
  std::uint32_t node = 0;
  for (std::uint64_t key : keys) {
    node = find_child(node, key);
    if (node == kNone) return;
  }
  auto& ids = nodes_[node].ids;
  // Only the first occurrence is removed; nodes left empty stay in the trie.
  if (const auto at = std::find(ids.begin(), ids.end(), id); at != ids.end()) {
    ids.erase(at);
    --size_;
  }
}

void KeySubsetIndex::subsets_of(std::span<const std::uint64_t> query, std::vector<std::uint64_t>& out) const {
  const auto query_size = static_cast<std::uint32_t>(query.size());
  stack_.clear();
  stack_.emplace_back(0, 0);
  while (!stack_.empty()) {
    const auto [node, first] = stack_.back();
    stack_.pop_back();
    const Node& n = nodes_[node];
    out.insert(out.end(), n.ids.begin(), n.ids.end());
    // `out` is appended to, never cleared. The member stack_ is reused as scratch across calls.
    if (n.children.empty() || first == query_size) continue;
    // Walk whichever is shorter, the children or the query keys left, and
    // look each up in the other.
    if (node != 0 && n.children.size() <= query_size - first) {
      for (const auto& [key, child] : n.children) {
        const auto at = std::lower_bound(query.begin() + first, query.end(), key);
        // Children ascend, so once one lies past the last query key, so do all the rest.
        if (at == query.end()) break;
        // The child resumes after the matched key, which keeps paths in query order. For query
        // {3,5,9} and set {3,9}, the root yields 3 with first 1; 9 is then found at index 2,
        // giving first 3.
        if (*at == key) stack_.emplace_back(child, static_cast<std::uint32_t>(at - query.begin()) + 1);
      }
    } else {
      for (std::uint32_t i = first; i < query_size; ++i) {
        if (const std::uint32_t child = find_child(node, query[i]); child != kNone) stack_.emplace_back(child, i + 1);
      }
    }
  }
}

}  // namespace kestrimund
