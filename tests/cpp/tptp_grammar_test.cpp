/*
 * Tests the TPTP grammar directly. Each TptpGrammar method takes a string_view by reference,
 * advances it past what it reads, and returns an empty result on failure, with the reason kept in
 * grammar.failure(). parse_formula and parse_clause wrap this into a rendering plus the unread
 * rest, or the text describe_failure gives for the failure. The cases cover operator precedence
 * and associativity, quoting, truth-constant folding in clauses, where failures are reported, the
 * nesting bound, and the smaller pieces used for statement headers and annotations.
 */
#include "parser/tptp_grammar.h"

#include <gtest/gtest.h>

#include "formula_text.h"
#include "large_stack.h"

namespace kestrimund {
namespace {

using testing::clause_text;
using testing::formula_text;

// value holds either the rendered formula or the failure text; rest is empty after a failure.
struct Parsed {
  std::string value;  // the rendering, or the failure description
  std::string rest;   // text left after a success
};

// Also checks that a failed parse leaves the input view exactly where it began.
Parsed parse_formula(TermBank& bank, std::string_view text) {
  TptpGrammar grammar(bank);
  std::string_view in = text;
  auto f = grammar.binary_formula(in);
  if (!f) {
    EXPECT_EQ(in, text) << "a failure must not consume";
    return {describe_failure(grammar.failure()), ""};
  }
  return {formula_text(bank, *f), std::string(in)};
}

// Unlike parse_formula, this does not check that a failure leaves the input unconsumed.
Parsed parse_clause(TermBank& bank, std::string_view text) {
  TptpGrammar grammar(bank);
  std::string_view in = text;
  auto c = grammar.cnf_clause(in);
  if (!c) return {describe_failure(grammar.failure()), ""};
  return {clause_text(bank, *c), std::string(in)};
}

// rest defaults to empty, so most cases require the whole input to be read.
struct Case {
  const char* input;
  const char* expected;
  const char* rest = "";
};

TEST(TptpGrammarFormula, ReadsFormulas) {
  // "&" binds tighter than "|". "=>" nests to the right, while "<=" swaps its sides and nests to
  // the left. A space before "(" ends the atom at "p", leaving "(a)". "$trueness" reads as $true
  // and leaves "ness". Double-quoted terms render with only their opening quote.
  const Case cases[] = {
      {"p & q | r", "And(p, Or(q, r))"},
      {"p | q & r", "Or(p, And(q, r))"},
      {"~p & q", "And(~p, q)"},
      {"~ ~ p", "~~p"},
      {"p <= q", "Implies(q, p)"},
      {"p <=> q", "Iff(p, q)"},
      {"p <~> q", "Xor(p, q)"},
      {"p ~| q", "Nor(p, q)"},
      {"p ~& q", "Nand(p, q)"},
      {"p => q => r", "Implies(p, Implies(q, r))"},
      {"p <= q <= r", "Implies(Implies(r, q), p)"},
      {"p&q", "And(p, q)"},
      {"p\t&\nq", "And(p, q)"},
      {"p & q  ", "And(p, q)"},  // trailing whitespace is consumed
      {"![X,Y]:p(X,Y)", "!X. !Y. p(X,Y)"},
      {"! [X , Y] : p(X,Y)", "!X. !Y. p(X,Y)"},
      {"?[X]:p(X)", "?X. p(X)"},
      {"![X]: p(X) => q(X)", "Implies(!X. p(X), q(X))"},
      {"( p )", "p"},
      {"((p & q))", "And(p, q)"},
      {"a = b", "a = b"},
      {"X != f(Y)", "~X = f(Y)"},
      {"a=>b", "Implies(a, b)"},
      {"a = b => c", "Implies(a = b, c)"},
      {"p(a,b)", "p(a,b)"},
      {"p(a , b)", "p(a,b)"},
      {"p(a,\tb)", "p(a,b)"},
      {"p (a)", "p", "(a)"},
      {"p()", "p"},
      {"P(a)", "P(a)"},
      {"1p(a)", "1p(a)"},
      {"X", "X"},
      {"$true", "$true"},
      {"$false | p", "Or($false, p)"},
      {"$trueness", "$true", "ness"},
      {"'hello world'(a)", "hello world(a)"},
      {"p(f('it''s'))", "p(f(it's))"},
      {"p('it\\'s')", "p(it's)"},
      {"p('')", "p()"},
      {"p(\"abc\")", "p(\"abc)"},
      {"p(\"a\\\"b\\\\c\")", "p(\"a\"b\\c)"},
      {"p(\"a\\nb\")", "p(\"a\\nb)"},
      {"p(\xC3\x84x)", "p(\xC3\x84x)"},  // a capital A with diaeresis begins a variable
      {"p(\xC3\xA4x)", "p(\xC3\xA4x)"},  // a small one a constant
      {"p(f(X,g(a)),Y) & ~q", "And(p(f(X,g(a)),Y), ~q)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    TermBank bank;
    Parsed p = parse_formula(bank, c.input);
    EXPECT_EQ(p.value, c.expected);
    EXPECT_EQ(p.rest, c.rest);
  }
}

TEST(TptpGrammarFormula, ReportsWhereAndWhyItFails) {
  // The failure text shows the input left at the point of failure: the whole text when a
  // quantifier has a blank inside its brackets, or the rest after "p(" for an argument that cannot
  // start a term.
  const Case cases[] = {
      {"p &", R"e(Error(Error { input: "", code: TakeWhile1 }))e"},
      {"", R"e(Error(Error { input: "", code: TakeWhile1 }))e"},
      {").", R"e(Error(Error { input: ").", code: TakeWhile1 }))e"},
      {"! [ X] : p", R"e(Error(Error { input: "! [ X] : p", code: TakeWhile1 }))e"},
      {"! [X ] : p", R"e(Error(Error { input: "! [X ] : p", code: TakeWhile1 }))e"},
      {"p( a)", R"e(Error(Error { input: " a)", code: Char }))e"},
      {"p(a )", R"e(Error(Error { input: " )", code: Char }))e"},
      {"p(f())", R"e(Error(Error { input: "())", code: Char }))e"},
      {"p(1)", R"e(Error(Error { input: "1)", code: Char }))e"},
      {"p & (q", R"e(Error(Error { input: "(q", code: TakeWhile1 }))e"},
      {"~", R"e(Error(Error { input: "~", code: TakeWhile1 }))e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    TermBank bank;
    EXPECT_EQ(parse_formula(bank, c.input).value, c.expected);
  }
}

// Quoting does not make a second symbol, and a quoted capital stays a constant with its quotes
// removed. An unquoted capital with a diaeresis starts a variable, as ASCII capitals do.
TEST(TptpGrammarFormula, QuotedAndPlainNamesAreOneSymbolAndQuotedUppercaseIsConstant) {
  TermBank bank;
  TptpGrammar grammar(bank);
  std::string_view a = "'abc'", b = "abc", c = "'Abc'";
  auto ta = grammar.term(a), tb = grammar.term(b), tc = grammar.term(c);
  ASSERT_TRUE(ta && tb && tc);
  EXPECT_EQ(*ta, *tb);
  EXPECT_EQ(bank.kind(*tc), TermKind::Constant);
  EXPECT_EQ(bank.name_text(*tc), "Abc");
  std::string_view v = "\xC3\x84x";
  auto tv = grammar.term(v);
  ASSERT_TRUE(tv);
  EXPECT_EQ(bank.kind(*tv), TermKind::Variable);
}

// Pins the exact text of debug_formula, including predicate arity.
TEST(TptpGrammarFormula, DebugFormMatchesTheRecordLayout) {
  TermBank bank;
  TptpGrammar grammar(bank);
  std::string_view in = "?[Y]: ~p(Y)";
  auto f = grammar.binary_formula(in);
  ASSERT_TRUE(f);
  EXPECT_EQ(debug_formula(bank, *f),
            "Quantified(Exists, Variable { name: \"Y\" }, Not(Atom(Atom { predicate: PredicateSymbol { name: \"p\", "
            "arity: 1 }, args: [Variable(Variable { name: \"Y\" })] })))");
}

TEST(TptpGrammarClause, ReadsClauseBodies) {
  // $false literals are dropped and any true literal collapses the clause to [$true], with
  // negation swapping the two. Distinct double-quoted objects compare by text, while one quoted
  // and one plain side stays an equation. A parenthesised group ends the clause, so " | r" is left
  // unread.
  const Case cases[] = {
      {"p(X) | ~q(X,a)", "[p(X), ~q(X,a)]"},
      {"p|q", "[p, q]"},
      {"p\t|\tq", "[p, q]"},
      {"~ p", "[~p]"},
      {"((p | q))", "[p, q]"},
      {"( p | q )", "[p, q]"},
      {"(p | q) | r", "[p, q]", " | r"},
      {"p |", "[p]", " |"},
      {"$false", "[]"},
      {"p | $false", "[p]"},
      {"p | $true", "[$true]"},
      {"$true | p", "[$true]"},
      {"$trueness", "[$true]", "ness"},
      // Negative truth constants count like the positive ones.
      {"p | ~$false", "[$true]"},
      {"~$true | p", "[p]"},
      {"~ $true", "[]"},
      {"\"a\" = \"b\" | p", "[p]"},
      {"\"a\" = \"a\" | p", "[$true]"},
      {"\"a\" != \"b\"", "[$true]"},
      {"\"a\" != \"a\" | p", "[p]"},
      {"\"a\" = b", "[\"a = b]"},
      {"X != f(Y)", "[~X = f(Y)]"},
      {"a = b", "[a = b]"},
      {"~a = b", "[~a = b]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    TermBank bank;
    Parsed p = parse_clause(bank, c.input);
    EXPECT_EQ(p.value, c.expected);
    EXPECT_EQ(p.rest, c.rest);
  }
}

// Both an unclosed group and a negated group fail, and report the whole input.
TEST(TptpGrammarClause, UnbalancedParenthesisFails) {
  TermBank bank;
  EXPECT_EQ(parse_clause(bank, "(p | q").value, R"e(Error(Error { input: "(p | q", code: TakeWhile1 }))e");
  EXPECT_EQ(parse_clause(bank, "~(p)").value, R"e(Error(Error { input: "~(p)", code: TakeWhile1 }))e");
}

TEST(TptpGrammarClause, NestingPastTheBoundFailsWithTooLarge) {
  // The loader runs on a thread with a large stack; so does this test.
  testing::run_with_large_stack([] {
    TermBank bank;
    // Five levels past the bound: one "f(" per level, plus "p(" around them.
    const std::size_t depth = kMaxNestingDepth + 5;
    std::string text = "p(";
    for (std::size_t i = 0; i < depth; ++i) text += "f(";
    text += "a";
    // One ")" closes each "f(", and one more closes "p(".
    text += std::string(depth + 1, ')');
    Parsed p = parse_clause(bank, text);
    EXPECT_NE(p.value.find("code: TooLarge"), std::string::npos);
    // Within the bound the same shape reads.
    std::string shallow = "p(";
    for (int i = 0; i < 1000; ++i) shallow += "f(";
    shallow += "a" + std::string(1001, ')');
    EXPECT_EQ(parse_clause(bank, shallow).value.front(), '[');
  });
}

TEST(TptpGrammarPieces, StatementNamesRolesAndAnnotations) {
  TermBank bank;
  TptpGrammar g(bank);
  struct NameCase {
    std::string_view input;
    std::optional<std::string_view> name;
  };
  // Names start with a digit or a lowercase letter; a leading underscore or capital fails with
  // code Alpha on the whole input. The comma after a name is not consumed, and a name may also end
  // the input.
  for (const NameCase& c : {NameCase{"12,", "12"}, NameCase{"12", "12"}, NameCase{"'my name',", "'my name'"},
                            NameCase{"ax_1,", "ax_1"}, NameCase{"12a,", std::nullopt}, NameCase{"_x,", std::nullopt},
                            NameCase{"Ax,", std::nullopt}}) {
    SCOPED_TRACE(c.input);
    std::string_view in = c.input;
    auto name = g.statement_name(in);
    EXPECT_EQ(name, c.name);
    if (!name) {
      EXPECT_EQ(describe_failure(g.failure()), "Error(Error { input: \"" + std::string(c.input) + "\", code: Alpha })");
    }
  }

  std::string_view role_in = "lemma,";
  auto role = g.role(role_in);
  ASSERT_TRUE(role);
  EXPECT_EQ(role->second, FormulaRole::Lemma);
  // Roles match as prefixes: "axioms" reads as axiom and leaves "s".
  std::string_view axioms = "axioms";
  EXPECT_EQ(g.role(axioms)->second, FormulaRole::Axiom);
  EXPECT_EQ(axioms, "s");
  std::string_view upper = "Axiom";
  EXPECT_FALSE(g.role(upper));
  EXPECT_EQ(describe_failure(g.failure()), R"e(Error(Error { input: "Axiom", code: Tag }))e");

  // skip_annotations stops before the statement's closing ")". It skips quoted text and nested
  // brackets whole, runs to the end on an unclosed list, and after two annotations leaves the
  // third one unread.
  const Case annotations[] = {
      {").", ")."},
      {",file('a.p',x)).", ")."},
      {", inference(r,[status(thm)],[a,b]))", ")"},
      {",[a],b)", ")"},
      {", [a] , b)", ")"},
      {",['a]b'])", ")"},
      {",[a, b", ""},
      {",'q(')", ")"},
      {", a, b, c)", ", c)"},
      {",f())", ")"},
  };
  for (const Case& c : annotations) {
    SCOPED_TRACE(c.input);
    std::string_view in = c.input;
    EXPECT_TRUE(g.skip_annotations(in));
    EXPECT_EQ(in, c.expected);
  }
  // The failure code depends on which annotation is bad: Char for the first, TakeWhile1 for the
  // second.
  std::string_view bad_first = ",(x)";
  EXPECT_FALSE(g.skip_annotations(bad_first));
  EXPECT_EQ(describe_failure(g.failure()), R"e(Error(Error { input: "(x)", code: Char }))e");
  std::string_view bad_second = ",a,(x)";
  EXPECT_FALSE(g.skip_annotations(bad_second));
  EXPECT_EQ(describe_failure(g.failure()), R"e(Error(Error { input: "(x)", code: TakeWhile1 }))e");
}

TEST(TptpGrammarPieces, UnquoteAndFailureEscapes) {
  // A doubled quote and a backslash-quote both give one quote, and a double backslash gives one
  // backslash; other escapes such as \n stay literal. Text that is not quoted, or is only a single
  // quote, passes through unchanged.
  EXPECT_EQ(unquote_name("'it''s'"), "it's");
  EXPECT_EQ(unquote_name("'it\\'s'"), "it's");
  EXPECT_EQ(unquote_name("'a\\\\b'"), "a\\b");
  EXPECT_EQ(unquote_name("'a\\nb'"), "a\\nb");
  EXPECT_EQ(unquote_name("'a\\'"), "a\\");
  EXPECT_EQ(unquote_name("abc"), "abc");
  EXPECT_EQ(unquote_name("'"), "'");
  EXPECT_EQ(unquote_name("''"), "");
  EXPECT_EQ(describe_failure({"a\"b\\c\t\r\n\x01\x7F\xC3\xA4", FailureCode::Char}),
            "Error(Error { input: \"a\\\"b\\\\c\\t\\r\\n\\u{1}\\u{7f}\xC3\xA4\", code: Char })");
}

TEST(TptpGrammarPieces, RoleWordsMapToClauseRoles) {
  EXPECT_EQ(role_from_name("negated_conjecture"), ClauseRole::NegatedConjecture);
  // A conjecture is read as its negation, and lemma and theorem both become axioms.
  EXPECT_EQ(role_from_name("conjecture"), ClauseRole::NegatedConjecture);
  EXPECT_EQ(role_from_name("hypothesis"), ClauseRole::Hypothesis);
  EXPECT_EQ(role_from_name("definition"), ClauseRole::Definition);
  EXPECT_EQ(role_from_name("lemma"), ClauseRole::Axiom);
  EXPECT_EQ(role_from_name("theorem"), ClauseRole::Axiom);
}

}  // namespace
}  // namespace kestrimund
