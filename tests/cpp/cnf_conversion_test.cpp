/*
 * Checks each step that turns a parsed first-order formula into clauses: folding truth constants,
 * negation normal form, renaming bound variables apart, Skolemization, naming equivalences with
 * quantified operands, and distribution. It also checks the clause-form size prediction and the
 * whole formula_to_clauses pipeline with its deadline and size bound. Inputs are read with the
 * TPTP grammar into a fresh TermBank, passed through one step and compared by printed text, so
 * each expected string shows the exact shape a step leaves. FreshSymbols carries the sk and def
 * counters, and CnfContext bundles the bank, those symbols, an optional deadline and the clause
 * role.
 */
#include "parser/cnf_conversion.h"

#include <gtest/gtest.h>

#include "formula_text.h"
#include "large_stack.h"
#include "parser/clause_form_size.h"
#include "parser/definitional_naming.h"
#include "parser/nnf.h"
#include "parser/rename_apart.h"
#include "parser/simplify.h"
#include "parser/skolemize.h"
#include "parser/tptp_grammar.h"

namespace kestrimund {
namespace {

using testing::clauses_text;
using testing::formula_text;

// binary_formula consumes from the front of in. A failed parse or any leftover text throws, so a
// mistyped table row fails instead of testing only a prefix.
Formula read(TermBank& bank, std::string_view text) {
  TptpGrammar grammar(bank);
  std::string_view in = text;
  auto f = grammar.binary_formula(in);
  if (!f || !in.empty()) throw std::runtime_error("test formula does not read: " + std::string(text));
  return std::move(*f);
}

struct Case {
  const char* input;
  const char* expected;
};

// Runs one step over each case in a fresh TermBank and compares the printed result. SCOPED_TRACE
// names the input when a comparison fails.
template <typename Step>
void check_table(std::initializer_list<Case> cases, Step step) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    TermBank bank;
    Formula result = step(bank, read(bank, c.input));
    EXPECT_EQ(formula_text(bank, result), c.expected);
  }
}

TEST(FormulaSimplify, FoldsTruthConstantsAndDistinctObjects) {
  // Distinct objects (the quoted names) compare by name: equal ones fold to $true and different
  // ones to $false, while a comparison with a variable or a constant stays. An equivalence or
  // exclusive or with a constant becomes the other side or its negation. The negation that creates
  // is not folded again, so $false <=> $false stays ~$false. A double negation is removed only
  // when it folds to a truth constant.
  check_table(
      {
          {"\"a\" = \"a\"", "$true"},
          {"\"a\" = \"b\"", "$false"},
          {"\"a\" != \"b\"", "$true"},
          {"\"a\" = X", "\"a = X"},
          {"\"a\" = b", "\"a = b"},
          {"p & $true", "p"},
          {"$true & p", "p"},
          {"p & $false", "$false"},
          {"p | $false", "p"},
          {"$true | p", "$true"},
          {"p => $false", "~p"},
          {"$false => p", "$true"},
          {"$false <=> $false", "~$false"},
          {"$true <=> $false", "$false"},
          {"$true <~> $true", "~$true"},
          {"p <~> $false", "p"},
          {"$true ~& $true", "$false"},
          {"$true ~& p", "~p"},
          {"$false ~| $false", "$true"},
          {"$false ~| p", "~p"},
          {"![X]: $true", "$true"},
          {"![X]: (p(X) | $true)", "$true"},
          {"~ ~ $true", "$true"},
          {"~ ~ p", "~~p"},
          {"![X]: (p(X) & $true)", "!X. p(X)"},
      },
      [](TermBank& bank, Formula f) { return simplify_formula(bank, std::move(f)); });
}

TEST(FormulaNnf, PushesNegationsToAtoms) {
  // Negations move through connectives and quantifiers until they rest on atoms. <=>, <~> and
  // their negations expand into an And of Ors or an Or of Ands over both operands and their
  // negations. A negated truth constant stays as it is.
  check_table(
      {
          {"~ ~ p", "p"},
          {"~ ~ ~ p", "~p"},
          {"~ ![X]: p(X)", "?X. ~p(X)"},
          {"~ ?[X]: p(X)", "!X. ~p(X)"},
          {"p <=> q", "And(Or(~p, q), Or(p, ~q))"},
          {"~(p <=> q)", "Or(And(p, ~q), And(~p, q))"},
          {"p <~> q", "Or(And(p, ~q), And(~p, q))"},
          {"~(p <~> q)", "And(Or(~p, q), Or(p, ~q))"},
          {"p => q", "Or(~p, q)"},
          {"~(p => q)", "And(p, ~q)"},
          {"p ~& q", "Or(~p, ~q)"},
          {"~(p ~& q)", "And(p, q)"},
          {"p ~| q", "And(~p, ~q)"},
          {"~(p ~| q)", "Or(p, q)"},
          {"~(p & (q | ~r))", "Or(~p, And(~q, r))"},
          {"~$true", "~$true"},
      },
      [](TermBank&, Formula f) { return to_nnf(std::move(f)); });
}

TEST(FormulaRenameApart, GivesEveryQuantifierAFreshName) {
  // Each quantifier gets the next unused V name in the order the quantifiers are met, outermost
  // and leftmost first. A V name already present in the formula, free or bound, is skipped, and
  // free variables keep their names.
  check_table(
      {
          {"![X]: p(X)", "!V0. p(V0)"},
          {"![X]: (p(X) & ?[X]: q(X))", "!V0. And(p(V0), ?V1. q(V1))"},
          {"(![X]: p(X)) & (![X]: q(X))", "And(!V0. p(V0), !V1. q(V1))"},
          {"![X]: ![X]: p(X)", "!V0. !V1. p(V1)"},
          {"p(X) & ![Y]: q(X,Y)", "And(p(X), !V0. q(X,V0))"},
          {"![X]: p(X,V0)", "!V1. p(V1,V0)"},
          {"![V1]: ![X]: p(X,V1)", "!V0. !V2. p(V2,V0)"},
          {"p(X) => q", "Implies(p(X), q)"},
          // Leaving a quantifier brings back the outer one of the same name.
          {"![X]: ((?[X]: p(X)) & q(X))", "!V0. And(?V1. p(V1), q(V0))"},
          {"![X]: ~(![X]: ?[X]: p(X) | ?[Y]: q(X,Y))", "!V0. ~Or(!V1. ?V2. p(V2), ?V3. q(V0,V3))"},
          // A free occurrence beside a bound one of the same name stays.
          {"p(X) & ![X]: q(f(X),X) & r(X)", "And(p(X), And(!V0. q(f(V0),V0), r(X)))"},
          {"![X]: p(g(X,f(Y)),a)", "!V0. p(g(V0,f(Y)),a)"},
      },
      [](TermBank& bank, Formula f) { return rename_apart(bank, std::move(f)); });
}

TEST(FormulaRenameApart, FreeVariablesInOrderOfFirstOccurrence) {
  // Each free name is listed once, in order of first occurrence. An occurrence is free only where
  // no enclosing quantifier binds that name.
  const std::pair<const char*, const char*> cases[] = {
      {"![X]: p(X,Y)", "Y"},
      {"p(X) & ?[X]: q(X)", "X"},
      {"~![X]: p(X)", ""},
      {"q(Y,f(X)) & p(X,Z,a)", "Y X Z"},
      // X is still bound after the inner quantifier over it closes.
      {"![X]: ((![X]: p(X)) & q(X,Y))", "Y"},
      {"(![X]: ![X]: p(X)) & q(X)", "X"},
      {"p(X,Y,X) & ?[Y]: q(Y,X)", "X Y"},
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input);
    TermBank bank;
    std::string names;
    for (NameId n : free_variables(bank, read(bank, input))) {
      if (!names.empty()) names += " ";
      names += bank.names().text(n);
    }
    EXPECT_EQ(names, expected);
  }
}

// A quantifier chain far deeper than the call stack would allow a frame per
// quantifier, on the test's own (ordinary) stack: the renaming, and the
// walks that collect names, keep their own stacks.
TEST(FormulaRenameApart, RenamesAChainDeeperThanTheCallStack) {
  // Builds p(X199999, ..., X0, Y) under alternating quantifiers with ![X0] outermost, leaving Y
  // the only free variable.
  const std::size_t depth = 200000;
  TermBank bank;
  std::vector<TermId> args;
  for (std::size_t i = depth; i-- > 0;) args.push_back(bank.variable("X" + std::to_string(i)));
  args.push_back(bank.variable("Y"));
  Formula f = make_atom(bank.atom(bank.intern("p"), args));
  for (std::size_t i = depth; i-- > 0;) {
    f = make_quantified(i % 2 == 0 ? Quantifier::Forall : Quantifier::Exists, bank.intern("X" + std::to_string(i)),
                        std::move(f));
  }
  std::unordered_set<NameId> names;
  collect_names(bank, f, names);
  // The depth quantified names plus Y.
  EXPECT_EQ(names.size(), depth + 1);
  const std::vector<NameId> free = free_variables(bank, f);
  ASSERT_EQ(free.size(), 1u);
  EXPECT_EQ(bank.names().text(free[0]), "Y");

  f = rename_apart(bank, std::move(f));
  // Checked and taken apart link by link: a recursive destructor or printer
  // would need the deep stack this test avoids.
  for (std::size_t i = 0; i < depth; ++i) {
    auto* q = std::get_if<Formula::Quantified>(&f.node);
    ASSERT_NE(q, nullptr) << "at depth " << i;
    ASSERT_EQ(q->quantifier, i % 2 == 0 ? Quantifier::Forall : Quantifier::Exists);
    // Quantifier i, counted from the outside, becomes V i.
    ASSERT_EQ(bank.names().text(q->variable), "V" + std::to_string(i));
    std::unique_ptr<Formula> body = std::move(q->body);
    f = std::move(*body);
  }
  const auto* a = std::get_if<Formula::Atom>(&f.node);
  ASSERT_NE(a, nullptr);
  const auto renamed = bank.args(a->atom);
  ASSERT_EQ(renamed.size(), depth + 1);
  for (std::size_t i = 0; i < depth; ++i) {
    // Argument i held X(depth-1-i), bound by quantifier depth-1-i, so it now reads V(depth-1-i).
    ASSERT_EQ(bank.name_text(renamed[i]), "V" + std::to_string(depth - 1 - i)) << "argument " << i;
  }
  EXPECT_EQ(bank.name_text(renamed[depth]), "Y");
}

TEST(FormulaSkolemize, ReplacesExistentialsBySkolemTerms) {
  // Each existential becomes an sk term whose arguments are the universals in scope, numbered in
  // the order the existentials are met.
  check_table(
      {
          {"?[X]: p(X)", "p(sk0)"},
          {"![Y]: ?[X]: p(X,Y)", "!Y. p(sk0(Y),Y)"},
          {"![Y,Z]: ?[X]: p(X)", "!Y. !Z. p(sk0(Y,Z))"},
          {"![Y]: (?[X]: p(X) & ?[W]: q(W))", "!Y. And(p(sk0(Y)), q(sk1(Y)))"},
          {"?[X]: ?[Y]: p(X,Y)", "p(sk0,sk1)"},
          {"(![Y]: p(Y)) & ?[X]: q(X)", "And(!Y. p(Y), q(sk0))"},
          {"?[X]: ![Y]: ?[Z]: p(X,Y,Z)", "!Y. p(sk0,Y,sk1(Y))"},
      },
      [](TermBank& bank, Formula f) {
        FreshSymbols symbols;
        CnfContext context{bank, symbols, std::nullopt, ClauseRole::Axiom, {}};
        Formula result = skolemize(context, std::move(f));
        // The universals collected on the way down must be gone again once the step returns.
        EXPECT_TRUE(context.universals.empty());
        return result;
      });
  TermBank bank;
  FreshSymbols symbols;
  CnfContext context{bank, symbols, std::nullopt, ClauseRole::Axiom, {}};
  Formula f = skolemize(context, read(bank, "?[X]: p(X)"));
  AtomId atom = std::get<Formula::Atom>(f.node).atom;
  // With no universal in scope, the Skolem term is a constant rather than a function with no
  // arguments.
  EXPECT_EQ(bank.kind(bank.args(atom)[0]), TermKind::Constant);
}

// Skolemizes with fresh counters and no deadline, then checks that the universal scope is empty
// again.
Formula skolemized(TermBank& bank, Formula f) {
  FreshSymbols symbols;
  CnfContext context{bank, symbols, std::nullopt, ClauseRole::Axiom, {}};
  Formula result = skolemize(context, std::move(f));
  EXPECT_TRUE(context.universals.empty());
  return result;
}

TEST(FormulaSkolemize, SkolemTermsFollowTheScopesOfTheQuantifiers) {
  check_table(
      {
          // Existentials under universals: every universal in scope, outermost
          // first, inside terms and under negations.
          {"![X]: ?[Y]: (~p(X,f(Y)) | ![Z]: ?[W]: q(g(Y,W),Z))",
           "!X. Or(~p(X,f(sk0(X))), !Z. q(g(sk0(X),sk1(X,Z)),Z))"},
          // Numbered depth first, left to right.
          {"(?[A]: ![B]: ?[C]: p(A,B,C)) | ![D]: (?[E]: q(D,E) & ?[F]: r(F))",
           "Or(!B. p(sk0,B,sk1(B)), !D. And(q(D,sk2(D)), r(sk3(D))))"},
          {"?[X]: ?[Y]: ?[Z]: (p(Z) & q(Y) & r(X))", "And(p(sk2), And(q(sk1), r(sk0)))"},
          // An existential variable is replaced only inside its quantifier.
          {"(?[X]: p(X)) & q(X)", "And(p(sk0), q(X))"},
          // A quantifier rebinding the name hides the outer existential.
          {"?[X]: (p(X) & ![X]: q(X))", "And(p(sk0), !X. q(X))"},
          {"?[X]: (p(X) & ?[X]: q(X) & r(X))", "And(p(sk0), And(q(sk1), r(sk0)))"},
          {"![X]: ?[X]: p(X)", "!X. p(sk0(X))"},
          // Outside negation normal form a negation is substituted in, not entered.
          {"?[X]: ~(p(X) & ![X]: q(X))", "~And(p(sk0), !X. q(X))"},
          {"?[X]: ~?[Y]: p(X,Y)", "~?Y. p(sk0,Y)"},
      },
      skolemized);
}

TEST(FormulaSkolemize, ManyExistentialsInOnePass) {
  // ?[X0,...,X7999]: p(X0,...,X7999), 8,000 quantifiers deep.
  testing::run_with_large_stack([] {
    // The 8000 nested existentials make a formula that deep, so the work runs on a large stack.
    const int variables = 8000;
    std::string list;
    std::string expected = "p(";
    for (int i = 0; i < variables; ++i) {
      list += (i > 0 ? ",X" : "X") + std::to_string(i);
      expected += (i > 0 ? ",sk" : "sk") + std::to_string(i);
    }
    expected += ")";
    TermBank first;
    // With no universal in scope, each X i becomes the constant sk i.
    EXPECT_EQ(formula_text(first, skolemized(first, read(first, "?[" + list + "]: p(" + list + ")"))), expected);
    TermBank bank;
    FreshSymbols symbols;
    // Under ![Y], the same existentials go through the whole pipeline and end as one
    // single-literal clause.
    auto clauses = formula_to_clauses(bank, read(bank, "![Y]: ?[" + list + "]: q(Y," + list + ")"),
                                      ClauseRole::Axiom, std::nullopt, symbols);
    ASSERT_TRUE(clauses.ok());
    ASSERT_EQ(clauses.value().size(), 1u);
    ASSERT_EQ(clauses.value()[0].literals.size(), 1u);
    const auto args = bank.args(clauses.value()[0].literals[0].atom);
    ASSERT_EQ(args.size(), std::size_t{variables} + 1);
    EXPECT_EQ(bank.kind(args[0]), TermKind::Variable);
    for (int i = 0; i < variables; ++i) {
      const TermId skolem = args[static_cast<std::size_t>(i) + 1];
      ASSERT_EQ(bank.name_text(skolem), "sk" + std::to_string(i));
      ASSERT_EQ(bank.args(skolem).size(), 1u);
      // Every Skolem term takes exactly one argument: the clause variable that replaced Y, which
      // is also the first argument of q.
      ASSERT_EQ(bank.args(skolem)[0], args[0]);
    }
  });
}

struct NamingCase {
  const char* input;
  const char* named;
  std::vector<const char*> definitions;
};

TEST(FormulaNaming, NamesEquivalencesWithQuantifiedOperands) {
  // An equivalence with a quantified operand is replaced by a def atom over its free variables. In
  // positive polarity the definitions say the def atom implies each direction; under a negation
  // they say each way the equivalence can hold implies the def atom. An exclusive or is named as a
  // negated equivalence, and an equivalence without quantified operands is left alone.
  const NamingCase cases[] = {
      {"![X]: (p(X) <=> ?[Y]: q(X,Y))",
       "!X. def0(X)",
       {"!X. Implies(def0(X), Implies(p(X), ?Y. q(X,Y)))", "!X. Implies(def0(X), Implies(?Y. q(X,Y), p(X)))"}},
      {"~ ![X]: (p(X) <=> ?[Y]: q(X,Y))",
       "~!X. def0(X)",
       {"!X. Implies(And(p(X), ?Y. q(X,Y)), def0(X))", "!X. Implies(And(~p(X), ~?Y. q(X,Y)), def0(X))"}},
      {"p <~> ?[Y]: q(Y)",
       "~def0",
       {"Implies(And(p, ?Y. q(Y)), def0)", "Implies(And(~p, ~?Y. q(Y)), def0)"}},
      {"p <=> q", "Iff(p, q)", {}},
      {"p(Y,X) <=> ?[Z]: q(Y,X,Z)",
       "def0(X,Y)",
       {"!X. !Y. Implies(def0(X,Y), Implies(p(Y,X), ?Z. q(Y,X,Z)))",
        "!X. !Y. Implies(def0(X,Y), Implies(?Z. q(Y,X,Z), p(Y,X)))"}},
      // Inside an equivalence both polarities are defined; the inner one first.
      {"(p <=> ?[Y]: q(Y)) <=> r",
       "Iff(def0, r)",
       {"Implies(def0, Implies(p, ?Y. q(Y)))", "Implies(def0, Implies(?Y. q(Y), p))",
        "Implies(And(p, ?Y. q(Y)), def0)", "Implies(And(~p, ~?Y. q(Y)), def0)"}},
  };
  for (const NamingCase& c : cases) {
    SCOPED_TRACE(c.input);
    TermBank bank;
    FreshSymbols symbols;
    CnfContext context{bank, symbols, std::nullopt, ClauseRole::Axiom, {}};
    std::vector<Formula> definitions;
    Formula named = name_equivalences(context, read(bank, c.input), Polarity::Positive, definitions);
    EXPECT_EQ(formula_text(bank, named), c.named);
    ASSERT_EQ(definitions.size(), c.definitions.size());
    for (std::size_t i = 0; i < definitions.size(); ++i) {
      EXPECT_EQ(formula_text(bank, definitions[i]), c.definitions[i]);
    }
  }
}

// Runs the whole pipeline with fresh symbols and no deadline. New clauses must carry no id, age 0
// and the given role. An error comes back as text so that a table row could expect it.
std::string convert(TermBank& bank, std::string_view text, ClauseRole role = ClauseRole::Axiom) {
  FreshSymbols symbols;
  auto clauses = formula_to_clauses(bank, read(bank, text), role, std::nullopt, symbols);
  if (!clauses.ok()) return "error: " + clauses.error();
  for (const Clause& c : clauses.value()) {
    EXPECT_FALSE(c.id.has_value());
    EXPECT_EQ(c.age, 0u);
    EXPECT_EQ(c.role, role);
  }
  return clauses_text(bank, clauses.value());
}

TEST(FormulaToClauses, WorkedExamplesAndClauseOrder) {
  // Distribution loops over the left operand's clauses on the outside: (a & b) | (c & d) gives a
  // with c, a with d, then b with c and b with d. Repeated and complementary literals are both
  // kept. $true gives no clause, and $false gives the empty clause, printed [].
  const Case cases[] = {
      {"![X]: (p(X) => ?[Y]: q(X,Y))", "[~p(V0), q(V0,sk0(V0))]"},
      {"![X]: (p(X) <=> ?[Y]: q(X,Y))",
       "[def0(V0)] [~def0(V1), ~p(V1), q(V1,sk0(V1))] [~def0(V3), ~q(V3,V4), p(V3)]"},
      {"(a & b) | c", "[a, c] [b, c]"},
      {"a | (b & c)", "[a, b] [a, c]"},
      {"(a & b) | (c & d)", "[a, c] [a, d] [b, c] [b, d]"},
      {"p | p", "[p, p]"},
      {"p | ~p", "[p, ~p]"},
      {"p <=> q", "[~p, q] [p, ~q]"},
      {"$true", ""},
      {"![X]: $true", ""},
      {"$false", "[]"},
      // Negative truth constants left by simplification are evaluated too.
      {"$false <=> $false", ""},
      {"$true <~> $true", "[]"},
      {"(p <=> (q ~& q)) & ($false <=> $false)", "[~p, ~q, ~q] [p, q] [p, q]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    TermBank bank;
    EXPECT_EQ(convert(bank, c.input), c.expected);
  }
  TermBank bank;
  EXPECT_EQ(convert(bank, "$false", ClauseRole::Hypothesis), "[]");
  EXPECT_EQ(convert(bank, "p(X) & q", ClauseRole::Definition), "[p(X)] [q]");
}

TEST(FormulaToClauses, DeadlineIsWatchedAfterSimplification) {
  TermBank bank;
  FreshSymbols symbols;
  // A deadline one second in the past has already passed when each conversion starts.
  auto passed = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  for (const char* input : {"p", "![X]: ?[Y]: p(X, Y)"}) {
    auto converted = formula_to_clauses(bank, read(bank, input), ClauseRole::Axiom, passed, symbols);
    ASSERT_FALSE(converted.ok()) << input;
    EXPECT_EQ(converted.error(), "CNF conversion timed out") << input;
  }
  // Both formulas simplify to a truth constant, so they finish before the deadline is looked at
  // and succeed.
  EXPECT_TRUE(formula_to_clauses(bank, read(bank, "$true"), ClauseRole::Axiom, passed, symbols).ok());
  EXPECT_TRUE(formula_to_clauses(bank, read(bank, "p & $false"), ClauseRole::Axiom, passed, symbols).ok());
  auto later = std::chrono::steady_clock::now() + std::chrono::hours(1);
  EXPECT_TRUE(formula_to_clauses(bank, read(bank, "p"), ClauseRole::Axiom, later, symbols).ok());
}

// Builds p0 <=> p1 <=> ... <=> p{atoms-1}; with 28 atoms it serves below as a formula whose clause
// form is too large to build.
std::string iff_chain(int atoms) {
  std::string text = "p0";
  for (int i = 1; i < atoms; ++i) text += " <=> p" + std::to_string(i);
  return text;
}

TEST(ClauseFormSize, CountsWhatDistributionBuilds) {
  const char* const cases[] = {
      "p", "~p", "p & q", "p | q", "(a & b) | (c & d)", "(a & b) | c | ~(d | e)", "p => (q & r)",
      "~(p => q)", "p ~& (q | r)", "p ~| (q & r)", "p <=> q", "~(p <=> (q & r))", "(a | b) <~> (c & d)",
      "![X]: (p(X) => ?[Y]: (q(X,Y) | (r(Y) & s)))", "p0 <=> p1 <=> p2 <=> p3 <=> p4 <=> p5",
  };
  for (const char* input : cases) {
    SCOPED_TRACE(input);
    TermBank bank;
    Formula f = read(bank, input);
    // The size is predicted from the formula as read, before any step runs. It must equal the
    // clauses and literals that NNF, Skolemization, stripping universals and distribution actually
    // produce.
    const ClauseFormSize predicted = clause_form_size(f);
    FreshSymbols symbols;
    CnfContext context{bank, symbols, std::nullopt, ClauseRole::Axiom, {}};
    auto clauses = distribute_clauses(context, strip_universal_quantifiers(skolemize(context, to_nnf(std::move(f)))));
    std::uint64_t literals = 0;
    for (const Clause& c : clauses.value()) literals += c.literals.size();
    EXPECT_EQ(predicted.clauses, clauses.value().size());
    EXPECT_EQ(predicted.literals, literals);
  }
  // Sizes far past any memory are counted, not built, and stay at the top.
  TermBank bank;
  const ClauseFormSize chain = clause_form_size(read(bank, iff_chain(28)));
  // ~std::uint64_t{0} is the largest uint64_t value, where both counts saturate.
  EXPECT_EQ(chain.clauses, ~std::uint64_t{0});
  EXPECT_EQ(chain.literals, ~std::uint64_t{0});
}

TEST(FormulaToClauses, ClauseFormLargerThanTheBoundIsRefusedBeforeItIsBuilt) {
  EXPECT_EQ(cnf_too_large_message(), "CNF conversion too large (over 10000000 literals)");
  TermBank bank;
  FreshSymbols symbols;
  auto chain = formula_to_clauses(bank, read(bank, iff_chain(28)), ClauseRole::Axiom, std::nullopt, symbols);
  ASSERT_FALSE(chain.ok());
  EXPECT_EQ(chain.error(), cnf_too_large_message());
  // Every step that builds the clause form gives up at a passed deadline;
  // the refusal still comes, so the size is known before any of them runs.
  const LoadDeadline passed = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  auto refused_first = formula_to_clauses(bank, read(bank, iff_chain(28)), ClauseRole::Axiom, passed, symbols);
  ASSERT_FALSE(refused_first.ok());
  EXPECT_EQ(refused_first.error(), cnf_too_large_message());
  // The bound counts the literals of all clauses: (a & b) | (c & d) has 8.
  auto at_bound = formula_to_clauses(bank, read(bank, "(a & b) | (c & d)"), ClauseRole::Axiom, std::nullopt,
                                     symbols, 8);
  EXPECT_EQ(clauses_text(bank, at_bound.value()), "[a, c] [a, d] [b, c] [b, d]");
  // One literal fewer than the 8 needed is refused, so the bound rejects only sizes above it.
  auto over = formula_to_clauses(bank, read(bank, "(a & b) | (c & d)"), ClauseRole::Axiom, std::nullopt, symbols, 7);
  EXPECT_EQ(over.error(), cnf_too_large_message());
}

TEST(FormulaToClauses, EveryStepAfterSimplificationStopsAtTheDeadline) {
  TermBank bank;
  const LoadDeadline passed = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  // With a passed deadline every step gives up in its own way: to_nnf and
  // skolemize_before_deadline return an empty optional, substitute_variable a value that tests
  // false, and distribute_clauses the timeout message. The same to_nnf call without a deadline
  // completes.
  EXPECT_FALSE(to_nnf(read(bank, "p <=> q"), passed).has_value());
  EXPECT_EQ(formula_text(bank, *to_nnf(read(bank, "p <=> q"), std::nullopt)), "And(Or(~p, q), Or(p, ~q))");
  FreshSymbols symbols;
  CnfContext context{bank, symbols, passed, ClauseRole::Axiom, {}};
  EXPECT_FALSE(skolemize_before_deadline(context, read(bank, "![X]: ?[Y]: p(X,Y)")).has_value());
  EXPECT_FALSE(substitute_variable(bank, read(bank, "p(X)"), bank.intern("X"), bank.constant("a"), passed));
  EXPECT_EQ(distribute_clauses(context, read(bank, "p | q")).error(), kCnfTimeoutMessage);
}

TEST(FormulaToClauses, FreshSymbolsContinueAcrossFormulasAndSkipKnownNames) {
  TermBank bank;
  FreshSymbols symbols;
  // Both formulas share one FreshSymbols, so the second Skolem constant continues the count at sk1
  // instead of reusing sk0.
  auto first = formula_to_clauses(bank, read(bank, "?[X]: p(X)"), ClauseRole::Axiom, std::nullopt, symbols);
  auto second = formula_to_clauses(bank, read(bank, "?[X]: ~p(X)"), ClauseRole::Axiom, std::nullopt, symbols);
  EXPECT_EQ(clauses_text(bank, first.value()), "[p(sk0)]");
  EXPECT_EQ(clauses_text(bank, second.value()), "[~p(sk1)]");

  TermBank used;
  // Names already interned in the bank are passed over when fresh symbols are made, so this
  // conversion has to move on to def2 and sk1.
  used.intern("sk0");
  used.intern("def0");
  used.intern("def1");
  FreshSymbols fresh;
  auto c = formula_to_clauses(used, read(used, "?[X]: (p(X) <=> ?[Y]: q(Y))"), ClauseRole::Axiom, std::nullopt,
                              fresh);
  std::string text = clauses_text(used, c.value());
  EXPECT_NE(text.find("def2"), std::string::npos) << text;
  EXPECT_NE(text.find("sk1"), std::string::npos) << text;
  EXPECT_EQ(text.find("sk0"), std::string::npos) << text;
  EXPECT_EQ(text.find("def0"), std::string::npos) << text;
}

}  // namespace
}  // namespace kestrimund
