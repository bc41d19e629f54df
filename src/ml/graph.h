#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fol/clause.h"
#include "fol/term.h"

namespace kestrimund {

// Node kinds of a clause graph. The codes are shared with the batch graph of
// the graph model scorer, which feeds them to the network as a feature.
enum class NodeType : std::uint8_t {
  ClauseRoot = 0,
  Literal = 1,
  Predicate = 2,
  Function = 3,
  Variable = 4,
  Constant = 5,
};

inline constexpr std::size_t kClauseGraphFeatureCount = 8;
using ClauseGraphFeatures = std::array<float, kClauseGraphFeatureCount>;

// Feature slots of a clause-graph node row.
enum ClauseGraphFeature : std::size_t {
  kFeatureNodeType = 0,
  kFeatureArgumentCount = 1,
  kFeaturePosition = 2,
  kFeatureDepth = 3,
  kFeatureAge = 4,
  kFeatureRole = 5,
  kFeaturePolarity = 6,
  kFeatureEquality = 7,
};

// The tree of one clause: one node for the clause, each literal, each
// predicate occurrence and each term occurrence, in depth-first pre-order.
// Edge k leads into node k + 1. An independent value: it refers to no bank.
struct ClauseGraph {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> edges;  // (parent, child)
  std::vector<ClauseGraphFeatures> node_features;
  std::vector<NodeType> node_types;
  std::vector<std::string> node_names;
  std::uint64_t num_nodes = 0;
};

// Grows one ClauseGraph; lives for a single build_clause_graph call.
class ClauseGraphBuilder {
 public:
  explicit ClauseGraphBuilder(const TermBank& bank) : bank_(bank) {}

  // Appends a node with the row [type, 0, 0, depth, 0, 0, 0, 0]; adds no edge.
  std::uint64_t add_node(NodeType type, std::string_view name, std::uint64_t depth);
  // Appends the nodes and edges of `term` below `parent`, `term` being the
  // argument at `position` of the parent and sitting at `depth`.
  void add_term(TermId term, std::uint64_t parent, std::uint64_t depth, std::uint64_t position);

  // Makes room for `nodes` nodes (and edges), so that building allocates once per list.
  void reserve(std::size_t nodes);

  ClauseGraph& graph() { return graph_; }
  ClauseGraph finish() &&;

 private:
  struct PendingTerm {
    TermId term;
    std::uint64_t parent;
    std::uint64_t depth;
    std::uint64_t position;
  };

  const TermBank& bank_;
  ClauseGraph graph_;
  std::vector<std::uint64_t> depths_;
  std::vector<PendingTerm> pending_;  // add_term's work stack, kept for the next term
};

// The graph of `clause`; the root's age feature is min(age / max_age, 1) in
// single precision, or 0 when `max_age` is 0. Never fails.
ClauseGraph build_clause_graph(const TermBank& bank, const Clause& clause, std::uint64_t max_age);

}  // namespace kestrimund
