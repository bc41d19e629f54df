#pragma once

#include <cstdint>
#include <vector>

#include "fol/term.h"

namespace kestrimund {

// A term written out in pre-order: one key per symbol (all variables share
// the wildcard key), with the position just past each subterm. Several
// terms may be appended one after another; each subterm is then the slice
// [i, ends[i]).
struct FlatTerm {
  static constexpr std::uint64_t kWildcard = 0;

  std::vector<std::uint64_t> keys;
  std::vector<std::uint32_t> ends;
  std::vector<TermId> terms;  // the subterm starting at each position

  void clear() {
    keys.clear();
    ends.clear();
    terms.clear();
  }
  void append(const TermBank& bank, TermId t);
  std::size_t size() const { return keys.size(); }
};

// Files terms under their pre-order key strings and finds, for a query
// term, every filed term that may match it (generalizations: a filed symbol
// must meet the same symbol, a filed variable any subterm) or that it may
// match (instances: a query variable meets any filed subterm). Repeated
// variables are not checked, so callers confirm with matching.
class DiscriminationTree {
 public:
  DiscriminationTree();

  void insert(const TermBank& bank, TermId pattern, std::uint64_t id);
  // Forgets `id` filed under `pattern`; nothing happens when it is not there.
  void remove(const TermBank& bank, TermId pattern, std::uint64_t id);
  // Appends the ids filed for patterns that may match the subterm of `query`
  // starting at `start`.
  void generalizations(const FlatTerm& query, std::size_t start, std::vector<std::uint64_t>& out) const;
  // Appends the ids filed for terms that may be instances of the subterm of
  // `query` starting at `start`.
  void instances(const FlatTerm& query, std::size_t start, std::vector<std::uint64_t>& out) const;
  std::size_t pattern_count() const { return pattern_count_; }

 private:
  // Most nodes lie on the unshared tail of one filed term and have one
  // child and no ids, so a node holds its first child itself and keeps
  // further children and its ids in side tables: 24 bytes a symbol.
  struct Node {
    std::uint64_t first_key = 0;  // of first_child
    std::uint32_t first_child = kNone;
    std::uint32_t wildcard_child = kNone;
    std::uint32_t more_children = kNone;  // slot in more_children_: the children after the first, in filing order
    std::uint32_t ids = kNone;            // slot in ids_
  };
  static constexpr std::uint32_t kNone = static_cast<std::uint32_t>(-1);

  std::uint32_t child(std::uint32_t node, std::uint64_t key) const;
  // Calls `visit(key, child)` for each non-wildcard child, in filing order.
  template <typename Visit>
  void for_each_child(const Node& n, Visit&& visit) const {
    if (n.first_child == kNone) return;
    visit(n.first_key, n.first_child);
    if (n.more_children == kNone) return;
    for (const auto& [key, c] : more_children_[n.more_children]) visit(key, c);
  }
  void append_ids(const Node& n, std::vector<std::uint64_t>& out) const {
    if (n.ids != kNone) out.insert(out.end(), ids_[n.ids].begin(), ids_[n.ids].end());
  }

  std::vector<Node> nodes_;
  std::vector<std::vector<std::pair<std::uint64_t, std::uint32_t>>> more_children_;
  std::vector<std::vector<std::uint64_t>> ids_;
  std::size_t pattern_count_ = 0;
  // Scratch space of `generalizations`, kept to avoid allocating per query.
  mutable std::vector<std::pair<std::uint32_t, std::uint32_t>> stack_;
  struct InstanceStep {
    std::uint32_t node;
    std::uint32_t position;  // in the query
    std::uint32_t to_skip;   // filed subterms still to pass before the query resumes
  };
  mutable std::vector<InstanceStep> instance_stack_;
  mutable FlatTerm scratch_;
};

}  // namespace kestrimund
