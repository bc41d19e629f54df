#include "parser/skolemize.h"

#include <vector>

#include "fol/internal_error.h"
#include "fol/substitution.h"

namespace kestrimund {
namespace {

Formula take(std::unique_ptr<Formula>& p) { return std::move(*p); }

Formula pop_result(std::vector<Formula>& results, const char* step) {
  if (results.empty()) throw InternalError(std::string(step) + ": a marker found no result");
  Formula f = std::move(results.back());
  results.pop_back();
  return f;
}

struct JoinMarker {
  Connective connective;
};
struct NotMarker {};
struct CloseMarker {
  Quantifier quantifier;
  NameId variable;
};

}  // namespace

Formula substitute_variable(TermBank& bank, Formula formula, NameId variable, TermId replacement) {
  Substitution sigma;
  sigma.bind(bank.variable(variable), replacement);
  using Task = std::variant<Formula, JoinMarker, NotMarker, CloseMarker>;
  std::vector<Task> work;
  std::vector<Formula> results;
  work.emplace_back(std::move(formula));
  while (!work.empty()) {
    Task task = std::move(work.back());
    work.pop_back();
    if (auto* join = std::get_if<JoinMarker>(&task)) {
      Formula r = pop_result(results, "substitution");
      Formula l = pop_result(results, "substitution");
      results.push_back(make_binary(join->connective, std::move(l), std::move(r)));
    } else if (std::holds_alternative<NotMarker>(task)) {
      results.push_back(make_not(pop_result(results, "substitution")));
    } else if (auto* close = std::get_if<CloseMarker>(&task)) {
      results.push_back(make_quantified(close->quantifier, close->variable, pop_result(results, "substitution")));
    } else {
      Formula& f = std::get<Formula>(task);
      if (auto* a = std::get_if<Formula::Atom>(&f.node)) {
        results.push_back(make_atom(apply_substitution(bank, a->atom, sigma)));
      } else if (auto* n = std::get_if<Formula::Not>(&f.node)) {
        work.emplace_back(NotMarker{});
        work.emplace_back(take(n->operand));
      } else if (auto* b = std::get_if<Formula::Binary>(&f.node)) {
        work.emplace_back(JoinMarker{b->connective});
        work.emplace_back(take(b->right));
        work.emplace_back(take(b->left));
      } else {
        auto& q = std::get<Formula::Quantified>(f.node);
        if (q.variable == variable) {
          results.push_back(std::move(f));
        } else {
          work.emplace_back(CloseMarker{q.quantifier, q.variable});
          work.emplace_back(take(q.body));
        }
      }
    }
  }
  return pop_result(results, "substitution");
}

Formula skolemize(CnfContext& context, Formula formula) {
  TermBank& bank = context.bank;
  using Task = std::variant<Formula, JoinMarker, CloseMarker>;
  std::vector<Task> work;
  std::vector<Formula> results;
  work.emplace_back(std::move(formula));
  while (!work.empty()) {
    Task task = std::move(work.back());
    work.pop_back();
    if (auto* join = std::get_if<JoinMarker>(&task)) {
      Formula r = pop_result(results, "skolemisation");
      Formula l = pop_result(results, "skolemisation");
      results.push_back(make_binary(join->connective, std::move(l), std::move(r)));
      continue;
    }
    if (auto* close = std::get_if<CloseMarker>(&task)) {
      if (context.universals.empty()) throw InternalError("skolemisation: no universal to close");
      context.universals.pop_back();
      results.push_back(make_quantified(Quantifier::Forall, close->variable, pop_result(results, "skolemisation")));
      continue;
    }
    Formula& f = std::get<Formula>(task);
    if (std::holds_alternative<Formula::Atom>(f.node) || std::holds_alternative<Formula::Not>(f.node)) {
      results.push_back(std::move(f));
    } else if (auto* b = std::get_if<Formula::Binary>(&f.node)) {
      if (b->connective != Connective::And && b->connective != Connective::Or) {
        throw InternalError("Complex connectives should be eliminated by NNF conversion");
      }
      work.emplace_back(JoinMarker{b->connective});
      work.emplace_back(take(b->right));
      work.emplace_back(take(b->left));
    } else {
      auto& q = std::get<Formula::Quantified>(f.node);
      if (q.quantifier == Quantifier::Forall) {
        context.universals.push_back(q.variable);
        work.emplace_back(CloseMarker{Quantifier::Forall, q.variable});
        work.emplace_back(take(q.body));
      } else {
        NameId symbol = context.symbols.next_skolem(bank);
        TermId skolem_term;
        if (context.universals.empty()) {
          skolem_term = bank.constant(symbol);
        } else {
          std::vector<TermId> args;
          args.reserve(context.universals.size());
          for (NameId v : context.universals) args.push_back(bank.variable(v));
          skolem_term = bank.function(symbol, args);
        }
        work.emplace_back(substitute_variable(bank, take(q.body), q.variable, skolem_term));
      }
    }
  }
  Formula result = pop_result(results, "skolemisation");
  if (!results.empty()) throw InternalError("skolemisation: results left over");
  return result;
}

}  // namespace kestrimund
