/*
 * Turns one first-order formula into clauses. formula_to_clauses simplifies it and answers $true
 * or $false at once. Otherwise it names equivalences and conjoins their definitions, and refuses a
 * formula whose counted clause form exceeds the literal limit. It then renames variables apart,
 * converts to negation normal form, Skolemizes, drops universal quantifiers and distributes
 * disjunction over conjunction. The CnfContext it builds carries the term bank, fresh-symbol
 * counters, deadline and clause role through naming, Skolemization and distribution. A formula
 * shape the steps cannot handle raises InternalError after being printed.
 */
#include "parser/cnf_conversion.h"

#include <iostream>
#include <variant>

#include "fol/internal_error.h"
#include "parser/clause_form_size.h"
#include "parser/definitional_naming.h"
#include "parser/formula_rebuild.h"
#include "parser/nnf.h"
#include "parser/rename_apart.h"
#include "parser/simplify.h"
#include "parser/skolemize.h"

namespace kestrimund {
namespace {

// Reports a broken invariant on the standard error stream, as the loading
// thread is about to fail with it.
[[noreturn]] void broken(const std::string& report) {
  std::cerr << report << '\n';
  throw InternalError(report);
}

// Descends through negations, conjunctions and disjunctions and replaces each universal by its
// body. Any other subformula is kept whole.
struct StripRules : FormulaRules {
  void expand(Formula& f, RebuildSteps<StripRules>& steps) {
    if (std::holds_alternative<Formula::Not>(f.node)) {
      descend_keeping_shape(f, steps);
    } else if (auto* b = std::get_if<Formula::Binary>(&f.node);
               b && (b->connective == Connective::And || b->connective == Connective::Or)) {
      descend_keeping_shape(f, steps);
    } else if (auto* q = std::get_if<Formula::Quantified>(&f.node); q && q->quantifier == Quantifier::Forall) {
      steps.replace(take(q->body));
    } else {
      steps.finish(std::move(f));
    }
  }
};

// The clause lists of distributed subformulas lie side by side in
// `clauses`, in the order of the values, as [begin, end) ranges; so joining
// two neighbouring lists only joins their ranges, and a long conjunction
// costs linear time.
struct ClauseRange {
  std::size_t begin;
  std::size_t end;
};

enum class ClauseListJoin : std::uint8_t { Concatenate, Product };

// Builds clauses bottom-up: atoms and negated atoms each append a unit clause. A node's children
// are expanded left before right, so when join runs their ranges lie next to each other at the end
// of clauses.
struct DistributionRules {
  using Item = Formula;
  using Join = ClauseListJoin;
  using Value = ClauseRange;

  CnfContext& context;
  std::vector<Clause> clauses;

  ClauseRange unit(AtomId atom, bool polarity) {
    Clause c;
    c.literals.push_back(Literal{atom, polarity});
    c.role = context.role;
    clauses.push_back(std::move(c));
    return ClauseRange{clauses.size() - 1, clauses.size()};
  }

  void expand(Formula& f, RebuildSteps<DistributionRules>& steps) {
    const TermBank& bank = context.bank;
    if (auto* a = std::get_if<Formula::Atom>(&f.node)) {
      steps.finish(unit(a->atom, true));
    } else if (auto* n = std::get_if<Formula::Not>(&f.node)) {
      const auto* inner = std::get_if<Formula::Atom>(&n->operand->node);
      if (inner == nullptr) broken("Negation of non-atom in CNF: " + debug_formula(bank, *n->operand));
      steps.finish(unit(inner->atom, false));
    } else if (auto* b = std::get_if<Formula::Binary>(&f.node); b && b->connective == Connective::And) {
      // Concatenate relies on the left range ending where the right one begins.
      steps.descend(ClauseListJoin::Concatenate, take(b->left), take(b->right));
    } else if (b && b->connective == Connective::Or) {
      auto* left_and = std::get_if<Formula::Binary>(&b->left->node);
      auto* right_and = std::get_if<Formula::Binary>(&b->right->node);
      // (x & y) | r is rewritten to (x | r) & (y | r). r is deep-copied because it now appears
      // twice, which is where a clause form can grow exponentially.
      if (left_and && left_and->connective == Connective::And) {
        Formula r = take(b->right);
        Formula r_copy = deep_copy(r);
        Formula x = take(left_and->left);
        Formula y = take(left_and->right);
        steps.descend(ClauseListJoin::Concatenate, make_or(std::move(x), std::move(r_copy)),
                      make_or(std::move(y), std::move(r)));
      } else if (right_and && right_and->connective == Connective::And) {
        Formula l = take(b->left);
        Formula l_copy = deep_copy(l);
        Formula x = take(right_and->left);
        Formula y = take(right_and->right);
        steps.descend(ClauseListJoin::Concatenate, make_or(std::move(l_copy), std::move(x)),
                      make_or(std::move(l), std::move(y)));
      } else {
        // Neither operand is a conjunction at this level, so Product multiplies the two clause
        // lists once both sides are done.
        steps.descend(ClauseListJoin::Product, take(b->left), take(b->right));
      }
    } else {
      broken("Unexpected formula type in CNF conversion: " + debug_formula(bank, f));
    }
  }

  ClauseRange join(ClauseListJoin join, std::span<ClauseRange> lists) {
    const ClauseRange first = lists[0], second = lists[1];
    if (join == ClauseListJoin::Concatenate) return ClauseRange{first.begin, second.end};
    auto at = [&](std::size_t position) { return clauses.begin() + static_cast<std::ptrdiff_t>(position); };
    // Both lists are moved out before the vector is cut back to first.begin. That cut removes the
    // right list too, because it sits after the left one.
    std::vector<Clause> left(std::make_move_iterator(at(first.begin)), std::make_move_iterator(at(first.end)));
    std::vector<Clause> right(std::make_move_iterator(at(second.begin)), std::make_move_iterator(at(second.end)));
    clauses.resize(first.begin);
    // Each new clause holds a left clause's literals followed by a right clause's, so 2 left and 3
    // right clauses give 6 clauses.
    for (const Clause& cb : left) {
      for (const Clause& ca : right) {
        Clause c;
        c.literals.reserve(cb.literals.size() + ca.literals.size());
        c.literals = cb.literals;
        c.literals.insert(c.literals.end(), ca.literals.begin(), ca.literals.end());
        c.role = context.role;
        clauses.push_back(std::move(c));
      }
    }
    return ClauseRange{first.begin, clauses.size()};
  }
};

}  // namespace

std::string cnf_too_large_message() {
  return "CNF conversion too large (over " + std::to_string(kMaxConvertedLiterals) + " literals)";
}

Formula strip_universal_quantifiers(Formula formula) {
  StripRules rules;
  return *rebuild_post_order(std::move(formula), rules);
}

Result<std::vector<Clause>> distribute_clauses(CnfContext& context, Formula formula) {
  DistributionRules rules{context, {}};
  auto all = rebuild_post_order(std::move(formula), rules, context.deadline);
  if (!all) return Result<std::vector<Clause>>::failure(kCnfTimeoutMessage);
  // After the whole formula, the single remaining range must cover every clause from index 0.
  if (all->begin != 0 || all->end != rules.clauses.size()) {
    throw InternalError("distribution: clause lists left over");
  }
  return Result<std::vector<Clause>>::success(std::move(rules.clauses));
}

std::vector<Clause> evaluate_truth_constants(const TermBank& bank, std::vector<Clause> clauses) {
  const NameId true_name = bank.names().find("$true");
  const NameId false_name = bank.names().find("$false");
  std::vector<Clause> kept;
  kept.reserve(clauses.size());
  for (Clause& clause : clauses) {
    bool is_true = false;
    std::vector<Literal> literals;
    literals.reserve(clause.literals.size());
    for (const Literal& l : clause.literals) {
      NameId name = bank.name(l.atom);
      bool constant_true = name == true_name, constant_false = name == false_name;
      if (!constant_true && !constant_false) {
        literals.push_back(l);
      } else if (constant_true == l.polarity) {
        is_true = true;
        break;
      }
    }
    if (is_true) continue;
    clause.literals = std::move(literals);
    kept.push_back(std::move(clause));
  }
  return kept;
}

Result<std::vector<Clause>> formula_to_clauses(TermBank& bank, Formula formula, ClauseRole role,
                                               const LoadDeadline& deadline, FreshSymbols& symbols,
                                               std::uint64_t max_literals) {
  using Output = Result<std::vector<Clause>>;
  CnfContext context{bank, symbols, deadline, role, {}};
  Formula simplified = simplify_formula(bank, std::move(formula));
  // $true yields no clauses, and $false yields one empty clause carrying the role.
  if (is_true_formula(bank, simplified)) return Output::success({});
  if (is_false_formula(bank, simplified)) {
    Clause empty;
    empty.role = role;
    return Output::success({std::move(empty)});
  }
  std::vector<Formula> definitions;
  Formula named = name_equivalences(context, std::move(simplified), Polarity::Positive, definitions);
  // The definitions are conjoined so they pass through the same size check and conversion steps as
  // the formula.
  for (Formula& d : definitions) named = make_and(std::move(named), std::move(d));
  // The size is counted on the named formula before any copying, so an oversized clause form is
  // refused in linear time.
  if (clause_form_size(named).literals > max_literals) return Output::failure(cnf_too_large_message());
  Formula renamed = rename_apart(bank, std::move(named));
  auto nnf = to_nnf(std::move(renamed), deadline);
  if (!nnf) return Output::failure(kCnfTimeoutMessage);
  auto skolemized = skolemize_before_deadline(context, std::move(*nnf));
  if (!skolemized) return Output::failure(kCnfTimeoutMessage);
  Formula stripped = strip_universal_quantifiers(std::move(*skolemized));
  auto clauses = distribute_clauses(context, std::move(stripped));
  // A distribution timeout is passed on unchanged.
  if (!clauses.ok()) return clauses;
  return Output::success(evaluate_truth_constants(bank, std::move(clauses).value()));
}

}  // namespace kestrimund
