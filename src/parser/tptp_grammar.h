#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fol/clause.h"
#include "fol/term.h"
#include "parser/formula.h"

namespace kestrimund {

// Why a production gave up. The names are what failure descriptions print.
enum class FailureCode : std::uint8_t {
  Tag,            // a fixed text was expected
  Char,           // a single character was expected
  Alpha,          // a statement name was expected
  TakeWhile1,     // at least one name character was expected
  Satisfy,        // a lowercase initial was expected
  SeparatedList,  // a list separator consumed nothing
  TakeUntil,      // a closing delimiter never came
  TooLarge,       // nesting deeper than kMaxNestingDepth
};

std::string_view failure_code_name(FailureCode code);

// The remaining text where a production gave up, and why.
struct ParseFailure {
  std::string_view input;
  FailureCode code = FailureCode::Tag;
};

// The one-line description printed in parse-error messages:
//   Error(Error { input: ").", code: TakeWhile1 })
std::string describe_failure(const ParseFailure& failure);

// Terms, negations, quantifiers, parentheses and argument lists nest at most
// this deep. Terms go into the bank and are walked recursively elsewhere in
// the prover; the bound keeps every such walk far from the stack's end.
inline constexpr std::size_t kMaxNestingDepth = 10000;

// Removes the outer quotes of a single-quoted name and its escapes; any
// other text is returned unchanged.
std::string unquote_name(std::string_view text);

// The TPTP term, formula and clause grammar.
//
// Every production takes the remaining text by reference. On success it
// advances the view past what it consumed and returns the value; on failure
// it leaves the view where it was, returns nothing and records the failure
// (failure()). Alternatives are tried in order and the last one's failure is
// the one that stays recorded. Nothing here copies the remaining text.
//
// Past kMaxNestingDepth every production fails with TooLarge, so no reading
// of the statement can succeed and the TooLarge failure is what is reported.
class TptpGrammar {
 public:
  explicit TptpGrammar(TermBank& bank);

  const ParseFailure& failure() const { return failure_; }

  // Drops what is remembered of earlier texts; call before reading a text
  // that may occupy the memory of one read before.
  void forget() { term_memo_.reset(); }

  // Terms and atoms.
  std::optional<TermId> term(std::string_view& in);
  std::optional<AtomId> atom(std::string_view& in);
  std::optional<NameId> functor_name(std::string_view& in);
  std::optional<std::string_view> predicate_name(std::string_view& in);
  std::optional<std::string_view> variable_name(std::string_view& in);
  std::optional<std::string_view> single_quoted(std::string_view& in);

  // Formulas.
  std::optional<Formula> binary_formula(std::string_view& in);
  std::optional<Formula> unary_formula(std::string_view& in);
  std::optional<Formula> parenthesized_formula(std::string_view& in);
  std::optional<Formula> quantified_formula(std::string_view& in);
  std::optional<Formula> disequation(std::string_view& in);
  std::optional<Formula> atom_formula(std::string_view& in);
  std::optional<Formula> true_formula(std::string_view& in);
  std::optional<Formula> false_formula(std::string_view& in);
  std::optional<Literal> true_literal(std::string_view& in);
  std::optional<Literal> false_literal(std::string_view& in);
  std::optional<Quantifier> quantifier(std::string_view& in);

  // Clauses of `cnf` statements.
  std::optional<Clause> cnf_clause(std::string_view& in);
  std::optional<Clause> cnf_disjunction(std::string_view& in);
  std::optional<Literal> cnf_literal(std::string_view& in);

  // Statement pieces.
  std::optional<std::string_view> statement_name(std::string_view& in);
  // The role keyword as written (matched as a prefix) and its role.
  std::optional<std::pair<std::string_view, FormulaRole>> role(std::string_view& in);
  bool skip_annotations(std::string_view& in);

  // Primitives.
  bool separator(std::string_view& in, char c);  // WS c WS
  bool tag(std::string_view& in, std::string_view text);
  bool character(std::string_view& in, char c);
  static void whitespace(std::string_view& in);

 private:
  bool fail(std::string_view at, FailureCode code);
  bool fatal() const { return too_deep_.has_value(); }
  // Counts one level of nesting; false (with TooLarge recorded) past the bound.
  bool enter(std::string_view at);
  void leave() { --depth_; }

  std::optional<TermId> function_term(std::string_view& in);
  std::optional<TermId> distinct_object(std::string_view& in);
  std::optional<AtomId> equation_atom(std::string_view& in);
  std::optional<AtomId> predicate_atom(std::string_view& in);
  bool term_arguments(std::string_view& in, std::vector<TermId>& args);
  std::optional<Formula> unary_alternatives(std::string_view& in);
  bool annotation_item(std::string_view& in, bool first);
  bool annotation_list(std::string_view& in);
  bool annotation_function(std::string_view& in);
  bool annotation_word(std::string_view& in);
  Clause evaluate_cnf_literals(std::vector<Literal> literals);

  // The last term read: atoms and literals try a term at the same position
  // in up to three alternatives, and reading it once saves two thirds of the
  // work. Productions are pure, so the outcome at one position never changes.
  struct TermMemo {
    const char* start;
    std::size_t size;
    std::optional<TermId> term;
    std::string_view rest;
    ParseFailure failure;
  };
  std::optional<TermMemo> term_memo_;

  TermBank& bank_;
  ParseFailure failure_;
  std::optional<ParseFailure> too_deep_;
  std::size_t depth_ = 0;
  NameId true_name_;
  NameId false_name_;
  AtomId true_atom_;
  AtomId false_atom_;
};

// True, false or undecided (nullopt) for an equality literal between two
// distinct objects ("-quoted constants).
std::optional<bool> distinct_object_truth(const TermBank& bank, const Literal& literal);

// Drops the literals that are false as written: positive "$false", negative
// "$true", and distinct-object literals that evaluate to false.
std::vector<Literal> drop_false_literals(const TermBank& bank, std::vector<Literal> literals);

ClauseRole role_from_name(std::string_view word);

}  // namespace kestrimund
