/*
 * Checks the first-order term and clause layer: readable and debug printing of clauses, literals
 * and terms, clause weights, shared term handles in a TermBank, variable collection and symbol
 * counts, the heap size estimate, tautology detection, and the names and premises of derivations.
 * Inputs are built with the testing clause, literal and term builders, mostly into a fresh
 * TermBank per case so interned names from one case cannot affect another.
 */
#include <gtest/gtest.h>

#include "fol/clause.h"
#include "fol/format.h"
#include "fol/term_queries.h"
#include "term_builder.h"

namespace kestrimund {
namespace {

using testing::clause;
using testing::literal;
using testing::term;

TEST(ClauseText, FormsAndWeights) {
  struct Case {
    const char* clause;
    const char* text;
    std::uint64_t weight;
  };
  // Weight counts one per symbol occurrence, whatever the length of its name, plus one for an
  // equality sign: f(X) = a counts f, X and a plus 1, giving 4. A predicate without arguments
  // prints with empty parentheses while a constant prints bare, and the empty clause prints as ⊥
  // with weight 0.
  const Case cases[] = {
      {"", "⊥", 0},
      {"~p(X,f(a)) | X = g(Y,b)", "~p(X,f(a)) ∨ X = g(Y,b)", 9},
      {"q", "q()", 1},
      {"~p | q(a)", "~p() ∨ q(a)", 3},
      {"f(X) = a", "f(X) = a", 4},
      {"~a = b", "~a = b", 3},
      {"$true", "$true()", 1},
      {"p(a()) | p(a)", "p(a()) ∨ p(a)", 4},
      // Names far longer than the few bytes per symbol the text is sized for.
      {"~a_predicate_with_a_long_name(a_constant_with_a_long_name,Some_long_variable_name) | "
       "a_function_with_a_long_name(Some_long_variable_name) = another_long_constant_name",
       "~a_predicate_with_a_long_name(a_constant_with_a_long_name,Some_long_variable_name) ∨ "
       "a_function_with_a_long_name(Some_long_variable_name) = another_long_constant_name",
       7},
  };
  for (const Case& c : cases) {
    TermBank bank;
    Clause cl = clause(bank, c.clause);
    EXPECT_EQ(format_clause(bank, cl), c.text) << c.clause;
    EXPECT_EQ(clause_weight(bank, cl), c.weight) << c.clause;
  }
}

TEST(ClauseText, EqualityNameWithOtherArityIsOrdinaryAtom) {
  TermBank bank;
  TermId a = term(bank, "a"), b = term(bank, "b"), c = term(bank, "c");
  // Only a two-argument = atom is an equation. Other arities print in prefix form like any
  // predicate.
  EXPECT_EQ(format_atom(bank, bank.atom("=", {a, b, c})), "=(a,b,c)");
  EXPECT_EQ(format_atom(bank, bank.atom("=", {a})), "=(a)");
  EXPECT_FALSE(is_equation(bank, bank.atom("=", {a})));
  EXPECT_TRUE(is_equation(bank, bank.atom("=", {a, b})));
}

TEST(ClauseText, LiteralTextsFollowClauseOrder) {
  TermBank bank;
  // The empty clause yields no texts; otherwise there is one signed text per literal, in clause
  // order.
  EXPECT_TRUE(literal_texts(bank, clause(bank, "")).empty());
  EXPECT_EQ(literal_texts(bank, clause(bank, "p(X) | ~a = b")), (std::vector<std::string>{"p(X)", "~a = b"}));
}

TEST(Terms, ConstantAndEmptyFunctionDiffer) {
  TermBank bank;
  TermId constant = term(bank, "a");
  TermId function = term(bank, "a()");
  // a and a() are different terms that print differently, even though each counts as one symbol.
  EXPECT_NE(constant, function);
  EXPECT_EQ(format_term(bank, constant), "a");
  EXPECT_EQ(format_term(bank, function), "a()");
  EXPECT_EQ(symbol_count(bank, constant), 1u);
  EXPECT_EQ(symbol_count(bank, function), 1u);
}

TEST(Terms, StructurallyEqualTermsShareOneHandle) {
  TermBank bank;
  // Building the same structure twice yields the same TermId, so comparing handles compares
  // structure. Changing one leaf, or the case of a name, gives a different handle.
  EXPECT_EQ(term(bank, "f(X,g(a))"), term(bank, "f(X,g(a))"));
  EXPECT_NE(term(bank, "f(X,g(a))"), term(bank, "f(X,g(b))"));
  EXPECT_NE(term(bank, "X"), term(bank, "x"));
}

TEST(Terms, VariablesAndCounts) {
  TermBank bank;
  TermId t = term(bank, "f(X,g(X,Y))");
  std::vector<std::string> names;
  for (TermId v : term_variables(bank, t)) names.emplace_back(bank.name_text(v));
  // term_variables lists every occurrence in order, so X appears twice. collect_variable_names
  // keeps each name once, in first-occurrence order.
  EXPECT_EQ(names, (std::vector<std::string>{"X", "X", "Y"}));
  std::vector<NameId> collected;
  collect_variable_names(bank, t, collected);
  ASSERT_EQ(collected.size(), 2u);
  EXPECT_EQ(bank.names().text(collected[0]), "X");
  EXPECT_EQ(bank.names().text(collected[1]), "Y");
  // f(X,g(X,Y)) counts f, X, g, X and Y, giving 5. f(X,g(a)) counts 4, so the pair sums to 9.
  EXPECT_EQ(symbol_count(bank, t), 5u);
  EXPECT_EQ(symbol_count(bank, term(bank, "f(X,g(a))")), 4u);
  const std::vector<TermId> pair{t, term(bank, "f(X,g(a))")};
  EXPECT_EQ(symbols_in_terms(bank, pair), 9u);
  EXPECT_EQ(symbols_in_terms(bank, {}), 0u);
  EXPECT_TRUE(term_variables(bank, term(bank, "a")).empty());
}

TEST(Terms, DistinctVariableNamesAgreeWithCollecting) {
  // Counts on both sides of the scan that the set takes over from.
  for (const int count : {0, 1, 15, 16, 17, 40}) {
    TermBank bank;
    std::vector<TermId> terms;
    std::vector<TermId> wide;
    // The wide atom p(X{count-1}, ..., X0, a) lists its variables in descending index, so
    // first-occurrence order differs from numeric order. The later terms repeat some of its names
    // and add Y and Z.
    for (int i = count; i-- > 0;) wide.push_back(bank.variable("X" + std::to_string(i)));
    wide.push_back(bank.constant("a"));
    terms.push_back(bank.atom(bank.intern("p"), wide));
    terms.push_back(term(bank, "f(X0,g(Y,X9),X15,Y,X16)"));
    terms.push_back(term(bank, "h(Z,X3)"));
    std::vector<NameId> expected;
    // Collecting every term into one vector, in term order, gives the expected order across all
    // the terms.
    for (const TermId t : terms) collect_variable_names(bank, t, expected);
    EXPECT_EQ(distinct_variable_names(bank, terms), expected) << count << " variables";
  }
}

TEST(Terms, HeapSizeModel) {
  TermBank bank;
  // The estimate counts a name's bytes for each symbol plus 56 bytes per argument slot. Variables,
  // constants and f() have no slots.
  EXPECT_EQ(heap_size(bank, term(bank, "Xyz")), 3u);
  EXPECT_EQ(heap_size(bank, term(bank, "ab")), 2u);
  // "f" + 2 slots of 56 + "X" + "g" + 1 slot + "a"
  EXPECT_EQ(heap_size(bank, term(bank, "f(X,g(a))")), 1u + 112u + 1u + 1u + 56u + 1u);
  EXPECT_EQ(heap_size(bank, term(bank, "f()")), 1u);
  // The names' bytes are read back from the estimate.
  EXPECT_EQ(bank.name_bytes(term(bank, "f(Xyz,g(ab),h())")), 1u + 3u + 1u + 2u + 1u);
  EXPECT_EQ(bank.name_bytes(term(bank, "Xyz")), 3u);
}

TEST(Tautology, Table) {
  struct Case {
    const char* clause;
    bool tautology;
  };
  // The table treats as tautologies a clause holding a literal and its exact complement, or a
  // positive equation whose two sides are the same term. p(X) | ~p(Y) differs in its variables, ~X
  // = X is negative, and a repeated p(a) | p(a) has no complement.
  const Case cases[] = {
      {"", false},          {"p(a)", false},        {"p(a) | ~p(a)", true},   {"X = X", true},
      {"p(a) | ~p(b)", false}, {"~X = X", false},   {"p(X) | ~p(Y)", false},  {"q | a = b | ~q", true},
      {"f(a) = f(a) | p", true}, {"p(a) | p(a)", false},
  };
  for (const Case& c : cases) {
    TermBank bank;
    EXPECT_EQ(is_tautology(bank, clause(bank, c.clause)), c.tautology) << c.clause;
  }
}

TEST(Derivations, PremisesAndNames) {
  // Premises come from the two ids in the derivation: Superposition and Demodulation use both,
  // Factoring only the first, and Input none.
  EXPECT_EQ(derivation_premises({InferenceRule::Superposition, 7, 3}), (std::vector<std::uint64_t>{7, 3}));
  EXPECT_TRUE(derivation_premises({InferenceRule::Input, 0, 0}).empty());
  EXPECT_EQ(derivation_premises({InferenceRule::Factoring, 5, 9}), (std::vector<std::uint64_t>{5}));
  EXPECT_EQ(derivation_premises({InferenceRule::Demodulation, 1, 2}), (std::vector<std::uint64_t>{1, 2}));
  const std::pair<InferenceRule, const char*> names[] = {
      {InferenceRule::Input, "Input"},
      {InferenceRule::Resolution, "Resolution"},
      {InferenceRule::Factoring, "Factoring"},
      {InferenceRule::Superposition, "Superposition"},
      {InferenceRule::EqualityResolution, "EqualityResolution"},
      {InferenceRule::EqualityFactoring, "EqualityFactoring"},
      {InferenceRule::Demodulation, "Demodulation"},
  };
  for (auto [rule, name] : names) EXPECT_EQ(rule_name(rule), name);
  EXPECT_EQ(role_name(ClauseRole::Derived), "derived");
  EXPECT_EQ(role_name(ClauseRole::NegatedConjecture), "negated_conjecture");
  EXPECT_EQ(role_name(ClauseRole::Axiom), "axiom");
  EXPECT_EQ(role_name(ClauseRole::Hypothesis), "hypothesis");
  EXPECT_EQ(role_name(ClauseRole::Definition), "definition");
}

TEST(DebugForm, AtomsAndTerms) {
  TermBank bank;
  EXPECT_EQ(debug_atom(bank, literal(bank, "p(a)").atom),
            R"(Atom { predicate: PredicateSymbol { name: "p", arity: 1 }, args: [Constant(Constant { name: "a" })] })");
  EXPECT_EQ(debug_term(bank, term(bank, "X")), R"(Variable(Variable { name: "X" }))");
  EXPECT_EQ(debug_term(bank, term(bank, "f(X)")),
            R"(Function(FunctionSymbol { name: "f", arity: 1 }, [Variable(Variable { name: "X" })]))");
  EXPECT_EQ(debug_atom(bank, literal(bank, "q").atom),
            R"(Atom { predicate: PredicateSymbol { name: "q", arity: 0 }, args: [] })");
  // Quotes, backslashes and newlines inside a name come out escaped in the debug form.
  EXPECT_EQ(debug_term(bank, bank.constant("a\"b\\c\n")), R"(Constant(Constant { name: "a\"b\\c\n" }))");
}

TEST(Format, DeepTermsDoNotExhaustTheStack) {
  TermBank bank;
  TermId t = bank.constant("a");
  for (int i = 0; i < 200000; ++i) t = bank.function("f", {t});
  std::string text = format_term(bank, t);
  // Each of the 200000 levels prints "f(" and ")", 3 characters, around the single a.
  EXPECT_EQ(text.size(), 200000u * 3 + 1);
  EXPECT_EQ(symbol_count(bank, t), 200001u);
}

}  // namespace
}  // namespace kestrimund
