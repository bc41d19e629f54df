/*
 * Tests build_clause_graph, which turns a clause into a tree. A clause_root node comes first, then
 * a literal node per literal, then the atom's predicate and its argument terms in pre-order, with
 * every occurrence of a symbol a node of its own and edges from parent to child. Each node carries
 * an eight-entry feature row. The tests pin whole rows, the age and role features on the root, the
 * equality flag, and that a 200000-deep term is built without recursion.
 */
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>
#include <vector>

#include "ml/graph.h"
#include "term_builder.h"

namespace kestrimund {
namespace {

using testing::clause;
using Edge = std::pair<std::uint64_t, std::uint64_t>;

ClauseGraph graph_of(TermBank& bank, const char* text, std::uint64_t age, ClauseRole role, std::uint64_t max_age) {
  Clause c = clause(bank, text);
  c.age = age;
  c.role = role;
  // The graph reads age and role from the clause, so the helper sets them before building.
  return build_clause_graph(bank, c, max_age);
}

TEST(ClauseGraph, TwoLiteralClauseInPreOrder) {
  TermBank bank;
  // Nine nodes: root, then literal, p, X, f, a for the first literal and literal, q, b for the
  // second.
  ClauseGraph g = graph_of(bank, "p(X,f(a)) | ~q(b)", 5, ClauseRole::Axiom, 10);

  ASSERT_EQ(g.num_nodes, 9u);
  EXPECT_EQ(g.node_names,
            (std::vector<std::string>{"clause_root", "literal", "p", "X", "f", "a", "literal", "q", "b"}));
  EXPECT_EQ(g.node_types, (std::vector<NodeType>{NodeType::ClauseRoot, NodeType::Literal, NodeType::Predicate,
                                                 NodeType::Variable, NodeType::Function, NodeType::Constant,
                                                 NodeType::Literal, NodeType::Predicate, NodeType::Constant}));
  const std::vector<ClauseGraphFeatures> rows = {
      {0, 0, 0, 0, 0.5f, 0, 0, 0}, {1, 0, 0, 1, 0, 0, 1, 0}, {2, 2, 0, 2, 0, 0, 0, 0},
      {4, 0, 0, 3, 0, 0, 0, 0},    {3, 1, 1, 3, 0, 0, 0, 0}, {5, 0, 0, 4, 0, 0, 0, 0},
      {1, 0, 0, 1, 0, 0, 0, 0},    {2, 1, 0, 2, 0, 0, 0, 0}, {5, 0, 0, 3, 0, 0, 0, 0},
  };
  EXPECT_EQ(g.node_features, rows);
  // Each edge joins a node to its pre-order parent; the second literal hangs from the root as node
  // 6.
  EXPECT_EQ(g.edges, (std::vector<Edge>{{0, 1}, {1, 2}, {2, 3}, {2, 4}, {4, 5}, {0, 6}, {6, 7}, {7, 8}}));
}

TEST(ClauseGraph, EmptyClauseIsRootOnly) {
  TermBank bank;
  ClauseGraph g = graph_of(bank, "", 0, ClauseRole::Derived, 3);
  EXPECT_EQ(g.num_nodes, 1u);
  EXPECT_TRUE(g.edges.empty());
  EXPECT_EQ(g.node_names, std::vector<std::string>{"clause_root"});
  // Only the root exists; role Derived shows as 4, and age 0 over max age 3 as 0.
  EXPECT_EQ(g.node_features, (std::vector<ClauseGraphFeatures>{{0, 0, 0, 0, 0, 4, 0, 0}}));
}

TEST(ClauseGraph, PropositionalAtomAndNegatedEquality) {
  TermBank bank;
  ClauseGraph g = graph_of(bank, "q | ~X = g(Y,Y)", 0, ClauseRole::Axiom, 1);
  // q: literal, predicate without arguments; then ~X = g(Y,Y).
  ASSERT_EQ(g.num_nodes, 9u);
  EXPECT_EQ(g.node_features[2], (ClauseGraphFeatures{2, 0, 0, 2, 0, 0, 0, 0}));
  EXPECT_EQ(g.node_features[3], (ClauseGraphFeatures{1, 0, 0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(g.node_names[4], "=");
  EXPECT_EQ(g.node_features[4], (ClauseGraphFeatures{2, 2, 0, 2, 0, 0, 0, 1}));
  EXPECT_EQ(g.node_features[5], (ClauseGraphFeatures{4, 0, 0, 3, 0, 0, 0, 0}));
  EXPECT_EQ(g.node_features[6], (ClauseGraphFeatures{3, 2, 1, 3, 0, 0, 0, 0}));
  // Each occurrence of Y is a node of its own.
  EXPECT_EQ(g.node_names[7], "Y");
  EXPECT_EQ(g.node_features[7], (ClauseGraphFeatures{4, 0, 0, 4, 0, 0, 0, 0}));
  EXPECT_EQ(g.node_names[8], "Y");
  EXPECT_EQ(g.node_features[8], (ClauseGraphFeatures{4, 0, 1, 4, 0, 0, 0, 0}));
  // A propositional atom q has no argument nodes, so the second literal starts at node 3.
  EXPECT_EQ(g.edges, (std::vector<Edge>{{0, 1}, {1, 2}, {0, 3}, {3, 4}, {4, 5}, {4, 6}, {6, 7}, {6, 8}}));
}

TEST(ClauseGraph, SecondOccurrenceOfVariableIsSeparateNode) {
  TermBank bank;
  ClauseGraph g = graph_of(bank, "p(Y,Y)", 0, ClauseRole::Axiom, 1);
  ASSERT_EQ(g.num_nodes, 5u);
  EXPECT_EQ(g.node_names[3], "Y");
  EXPECT_EQ(g.node_names[4], "Y");
  // The repeated Y is numbered as the predicate's second argument, position 1.
  EXPECT_EQ(g.node_features[4][kFeaturePosition], 1.0f);
}

TEST(ClauseGraph, EqualityFlagNeedsArityTwo) {
  TermBank bank;
  Clause c;
  // "=" with a single argument gets no equality flag, because the flag needs exactly two
  // arguments.
  c.literals.push_back({bank.atom(bank.intern("="), std::vector<TermId>{bank.constant("a")}), true});
  ClauseGraph g = build_clause_graph(bank, c, 1);
  EXPECT_EQ(g.node_features[2][kFeatureEquality], 0.0f);
}

TEST(ClauseGraph, AgeAndRoleFeatures) {
  struct Case {
    std::uint64_t age;
    std::uint64_t max_age;
    ClauseRole role;
    float age_feature;
    float role_feature;
  };
  // Age is age / max_age clamped to 1, and 0 when max_age is 0; the uint64 maximum clamps without
  // overflow. The role feature runs Axiom 0 to Derived 4.
  const Case cases[] = {
      {7, 0, ClauseRole::Axiom, 0.0f, 0.0f},
      {0, 10, ClauseRole::Hypothesis, 0.0f, 1.0f},
      {11, 10, ClauseRole::Definition, 1.0f, 2.0f},
      {1, 3, ClauseRole::NegatedConjecture, 1.0f / 3.0f, 3.0f},
      {std::numeric_limits<std::uint64_t>::max(), 1, ClauseRole::Derived, 1.0f, 4.0f},
  };
  for (const Case& c : cases) {
    TermBank bank;
    ClauseGraph g = graph_of(bank, "p", c.age, c.role, c.max_age);
    EXPECT_EQ(g.node_features[0][kFeatureAge], c.age_feature) << c.age << "/" << c.max_age;
    EXPECT_EQ(g.node_features[0][kFeatureRole], c.role_feature) << c.age << "/" << c.max_age;
  }
}

TEST(ClauseGraph, DeeplyNestedTermDoesNotRecurse) {
  TermBank bank;
  TermId t = bank.constant("a");
  const std::uint64_t depth = 200000;
  for (std::uint64_t i = 0; i < depth; ++i) t = bank.function("s", {t});
  Clause c;
  c.literals.push_back({bank.atom("p", {t}), true});
  ClauseGraph g = build_clause_graph(bank, c, 1);
  // root, literal, p, 200000 s nodes and a: depth + 4 nodes. The constant a comes last in
  // pre-order, at index depth + 3.
  ASSERT_EQ(g.num_nodes, depth + 4);
  EXPECT_EQ(g.edges.back(), (Edge{depth + 2, depth + 3}));
  EXPECT_EQ(g.node_features.back()[kFeatureDepth], static_cast<float>(depth + 3));
  EXPECT_EQ(g.node_types.back(), NodeType::Constant);
}

}  // namespace
}  // namespace kestrimund
