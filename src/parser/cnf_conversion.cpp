#include "parser/cnf_conversion.h"

#include <iostream>
#include <variant>

#include "fol/internal_error.h"
#include "parser/definitional_naming.h"
#include "parser/nnf.h"
#include "parser/rename_apart.h"
#include "parser/simplify.h"
#include "parser/skolemize.h"

namespace kestrimund {
namespace {

Formula take(std::unique_ptr<Formula>& p) { return std::move(*p); }

template <typename T>
T pop(std::vector<T>& stack, const char* step) {
  if (stack.empty()) throw InternalError(std::string(step) + ": empty result stack");
  T value = std::move(stack.back());
  stack.pop_back();
  return value;
}

// Reports a broken invariant on the standard error stream, as the loading
// thread is about to fail with it.
[[noreturn]] void broken(const std::string& report) {
  std::cerr << report << '\n';
  throw InternalError(report);
}

}  // namespace

Formula strip_universal_quantifiers(Formula formula) {
  struct NotMarker {};
  struct JoinMarker {
    Connective connective;
  };
  using Task = std::variant<Formula, NotMarker, JoinMarker>;
  std::vector<Task> work;
  std::vector<Formula> results;
  work.emplace_back(std::move(formula));
  while (!work.empty()) {
    Task task = std::move(work.back());
    work.pop_back();
    if (std::holds_alternative<NotMarker>(task)) {
      results.push_back(make_not(pop(results, "quantifier stripping")));
      continue;
    }
    if (auto* join = std::get_if<JoinMarker>(&task)) {
      Formula r = pop(results, "quantifier stripping");
      Formula l = pop(results, "quantifier stripping");
      results.push_back(make_binary(join->connective, std::move(l), std::move(r)));
      continue;
    }
    Formula& f = std::get<Formula>(task);
    if (auto* n = std::get_if<Formula::Not>(&f.node)) {
      work.emplace_back(NotMarker{});
      work.emplace_back(take(n->operand));
    } else if (auto* b = std::get_if<Formula::Binary>(&f.node);
               b && (b->connective == Connective::And || b->connective == Connective::Or)) {
      work.emplace_back(JoinMarker{b->connective});
      work.emplace_back(take(b->right));
      work.emplace_back(take(b->left));
    } else if (auto* q = std::get_if<Formula::Quantified>(&f.node); q && q->quantifier == Quantifier::Forall) {
      work.emplace_back(take(q->body));
    } else {
      results.push_back(std::move(f));
    }
  }
  Formula result = pop(results, "quantifier stripping");
  return result;
}

Result<std::vector<Clause>> distribute_clauses(CnfContext& context, Formula formula) {
  struct Concatenate {};
  struct Product {};
  using Task = std::variant<Formula, Concatenate, Product>;
  // The clause lists on the result stack lie side by side in `clauses`, in
  // stack order, as [begin, end) ranges; so concatenating the top two lists
  // only joins their ranges, and a long conjunction costs linear time.
  struct Range {
    std::size_t begin;
    std::size_t end;
  };
  const TermBank& bank = context.bank;
  std::vector<Clause> clauses;
  std::vector<Task> work;
  std::vector<Range> results;
  auto unit = [&](AtomId atom, bool polarity) {
    Clause c;
    c.literals.push_back(Literal{atom, polarity});
    c.role = context.role;
    clauses.push_back(std::move(c));
    return Range{clauses.size() - 1, clauses.size()};
  };
  work.emplace_back(std::move(formula));
  while (!work.empty()) {
    Task task = std::move(work.back());
    work.pop_back();
    if (context.deadline && std::chrono::steady_clock::now() >= *context.deadline) {
      return Result<std::vector<Clause>>::failure(kCnfTimeoutMessage);
    }
    if (std::holds_alternative<Concatenate>(task)) {
      Range a = pop(results, "distribution");
      Range b = pop(results, "distribution");
      results.push_back(Range{b.begin, a.end});
      continue;
    }
    if (std::holds_alternative<Product>(task)) {
      Range a = pop(results, "distribution");
      Range b = pop(results, "distribution");
      std::vector<Clause> left(std::make_move_iterator(clauses.begin() + static_cast<std::ptrdiff_t>(b.begin)),
                               std::make_move_iterator(clauses.begin() + static_cast<std::ptrdiff_t>(b.end)));
      std::vector<Clause> right(std::make_move_iterator(clauses.begin() + static_cast<std::ptrdiff_t>(a.begin)),
                                std::make_move_iterator(clauses.begin() + static_cast<std::ptrdiff_t>(a.end)));
      clauses.resize(b.begin);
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
      results.push_back(Range{b.begin, clauses.size()});
      continue;
    }
    Formula& f = std::get<Formula>(task);
    if (auto* a = std::get_if<Formula::Atom>(&f.node)) {
      results.push_back(unit(a->atom, true));
    } else if (auto* n = std::get_if<Formula::Not>(&f.node)) {
      const auto* inner = std::get_if<Formula::Atom>(&n->operand->node);
      if (inner == nullptr) broken("Negation of non-atom in CNF: " + debug_formula(bank, *n->operand));
      results.push_back(unit(inner->atom, false));
    } else if (auto* b = std::get_if<Formula::Binary>(&f.node); b && b->connective == Connective::And) {
      work.emplace_back(Concatenate{});
      work.emplace_back(take(b->right));
      work.emplace_back(take(b->left));
    } else if (b && b->connective == Connective::Or) {
      auto* left_and = std::get_if<Formula::Binary>(&b->left->node);
      auto* right_and = std::get_if<Formula::Binary>(&b->right->node);
      if (left_and && left_and->connective == Connective::And) {
        Formula r = take(b->right);
        Formula r_copy = deep_copy(r);
        Formula x = take(left_and->left);
        Formula y = take(left_and->right);
        work.emplace_back(Concatenate{});
        work.emplace_back(make_or(std::move(y), std::move(r)));
        work.emplace_back(make_or(std::move(x), std::move(r_copy)));
      } else if (right_and && right_and->connective == Connective::And) {
        Formula l = take(b->left);
        Formula l_copy = deep_copy(l);
        Formula x = take(right_and->left);
        Formula y = take(right_and->right);
        work.emplace_back(Concatenate{});
        work.emplace_back(make_or(std::move(l), std::move(y)));
        work.emplace_back(make_or(std::move(l_copy), std::move(x)));
      } else {
        work.emplace_back(Product{});
        work.emplace_back(take(b->right));
        work.emplace_back(take(b->left));
      }
    } else {
      broken("Unexpected formula type in CNF conversion: " + debug_formula(bank, f));
    }
  }
  Range all = pop(results, "distribution");
  if (!results.empty() || all.begin != 0 || all.end != clauses.size()) {
    throw InternalError("distribution: clause lists left over");
  }
  return Result<std::vector<Clause>>::success(std::move(clauses));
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
                                               std::optional<std::chrono::steady_clock::time_point> deadline,
                                               FreshSymbols& symbols) {
  CnfContext context{bank, symbols, deadline, role, {}};
  Formula simplified = simplify_formula(bank, std::move(formula));
  if (is_true_formula(bank, simplified)) return Result<std::vector<Clause>>::success({});
  if (is_false_formula(bank, simplified)) {
    Clause empty;
    empty.role = role;
    return Result<std::vector<Clause>>::success({std::move(empty)});
  }
  std::vector<Formula> definitions;
  Formula named = name_equivalences(context, std::move(simplified), Polarity::Positive, definitions);
  for (Formula& d : definitions) named = make_and(std::move(named), std::move(d));
  Formula renamed = rename_apart(bank, std::move(named));
  Formula nnf = to_nnf(std::move(renamed));
  Formula skolemized = skolemize(context, std::move(nnf));
  Formula stripped = strip_universal_quantifiers(std::move(skolemized));
  auto clauses = distribute_clauses(context, std::move(stripped));
  if (!clauses.ok()) return clauses;
  return Result<std::vector<Clause>>::success(evaluate_truth_constants(bank, std::move(clauses).value()));
}

}  // namespace kestrimund
