/*
 * Builds the tree graph of one clause: a root, then for each literal a literal node, a predicate
 * node and one node per term occurrence, each with an eight-slot feature row. add_node appends to
 * the parallel node lists and returns the new index. build_clause_graph adds the edges of the
 * root, literal and predicate nodes itself, while add_term adds both the nodes and their parent
 * edges for a whole term. Sizes are reserved up front from symbol counts, and finish moves the
 * graph out.
 */
#include "ml/graph.h"

#include <algorithm>

namespace kestrimund {

std::uint64_t ClauseGraphBuilder::add_node(NodeType type, std::string_view name, std::uint64_t depth) {
  // The index is taken before the increment, so nodes are numbered 0, 1, 2 in creation order and
  // index every parallel list.
  const std::uint64_t index = graph_.num_nodes++;
  graph_.node_types.push_back(type);
  graph_.node_names.emplace_back(name);
  depths_.push_back(depth);
  ClauseGraphFeatures row{};
  row[kFeatureNodeType] = static_cast<float>(static_cast<std::uint8_t>(type));
  row[kFeatureDepth] = static_cast<float>(depth);
  graph_.node_features.push_back(row);
  return index;
}

void ClauseGraphBuilder::reserve(std::size_t nodes) {
  graph_.edges.reserve(nodes);
  graph_.node_features.reserve(nodes);
  graph_.node_types.reserve(nodes);
  graph_.node_names.reserve(nodes);
  depths_.reserve(nodes);
}

void ClauseGraphBuilder::add_term(TermId term, std::uint64_t parent, std::uint64_t depth, std::uint64_t position) {
  // An explicit stack keeps deeply nested terms off the call stack; pushing
  // the arguments right to left keeps the pre-order of a recursive walk.
  std::vector<PendingTerm>& stack = pending_;
  stack.push_back({term, parent, depth, position});
  while (!stack.empty()) {
    // Copied before pop_back, which would destroy the element.
    const PendingTerm item = stack.back();
    stack.pop_back();
    const TermNode& node = bank_.node(item.term);
    NodeType type = NodeType::Function;
    if (node.kind == TermKind::Variable) {
      type = NodeType::Variable;
    } else if (node.kind == TermKind::Constant) {
      type = NodeType::Constant;
    }
    const std::uint64_t index = add_node(type, bank_.names().text(node.name), item.depth);
    // One edge per node right after it, which keeps edge k leading into node k + 1.
    graph_.edges.emplace_back(item.parent, index);
    // The reference is taken after add_node, whose push_back may reallocate node_features.
    ClauseGraphFeatures& row = graph_.node_features[index];
    row[kFeaturePosition] = static_cast<float>(item.position);
    if (type == NodeType::Function) {
      row[kFeatureArgumentCount] = static_cast<float>(node.arity);
      // Pushed right to left, so argument 0 is popped and numbered first; each child sits one
      // level deeper with its argument index as position.
      for (std::uint32_t j = node.arity; j-- > 0;) {
        stack.push_back({node.args[j], index, item.depth + 1, j});
      }
    }
  }
}

ClauseGraph ClauseGraphBuilder::finish() && { return std::move(graph_); }

ClauseGraph build_clause_graph(const TermBank& bank, const Clause& clause, std::uint64_t max_age) {
  ClauseGraphBuilder builder(bank);
  // A literal gives its own node and one per symbol of its atom (predicate included).
  std::size_t nodes = 1;
  // A literal p(f(X), a) with a symbol_count of 4 reserves 1 + 4 slots, plus 1 for the root.
  for (const Literal& literal : clause.literals) nodes += 1 + bank.node(literal.atom).symbol_count;
  builder.reserve(nodes);
  const std::uint64_t root = builder.add_node(NodeType::ClauseRoot, "clause_root", 0);
  {
    ClauseGraphFeatures& row = builder.graph().node_features[root];
    // Age 5 with max_age 10 gives 0.5; age 20 is clamped to 1.
    row[kFeatureAge] =
        max_age == 0 ? 0.0f : std::min(static_cast<float>(clause.age) / static_cast<float>(max_age), 1.0f);
    row[kFeatureRole] = static_cast<float>(static_cast<std::uint8_t>(clause.role));
  }
  for (const Literal& literal : clause.literals) {
    // Literal nodes sit at depth 1, predicates at 2 and the atom's arguments at 3.
    const std::uint64_t lit = builder.add_node(NodeType::Literal, "literal", 1);
    builder.graph().edges.emplace_back(root, lit);
    builder.graph().node_features[lit][kFeaturePolarity] = literal.polarity ? 1.0f : 0.0f;

    const TermNode& atom = bank.node(literal.atom);
    const std::uint64_t pred = builder.add_node(NodeType::Predicate, bank.names().text(atom.name), 2);
    builder.graph().edges.emplace_back(lit, pred);
    builder.graph().node_features[pred][kFeatureArgumentCount] = static_cast<float>(atom.arity);
    builder.graph().node_features[pred][kFeatureEquality] = bank.is_equation(literal.atom) ? 1.0f : 0.0f;
    for (std::uint32_t i = 0; i < atom.arity; ++i) builder.add_term(atom.args[i], pred, 3, i);
  }
  return std::move(builder).finish();
}

}  // namespace kestrimund
