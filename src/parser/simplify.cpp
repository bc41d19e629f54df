/*
 * Folds the truth constants $true and $false through a formula, bottom-up. It also decides
 * equalities between two constants whose names begin with a double quote. Simplifier::run
 * simplifies the children before the node itself, so a constant produced deep down propagates
 * upward through every connective and quantifier. A formula counts as a constant when it is an
 * atom whose name matches a name interned by the constructor.
 */
#include "parser/simplify.h"

namespace kestrimund {
namespace {

class Simplifier {
 public:
  // The constructor interns "$true" and "$false", so both names exist in the bank from here on.
  explicit Simplifier(TermBank& bank)
      : bank_(bank), equality_(bank.equality_name()), true_(bank.intern("$true")), false_(bank.intern("$false")) {}

  Formula run(Formula f) {
    if (auto* a = std::get_if<Formula::Atom>(&f.node)) return atom(a->atom);
    if (auto* n = std::get_if<Formula::Not>(&f.node)) {
      Formula x = run(std::move(*n->operand));
      if (is_true(x)) return constant(false);
      if (is_false(x)) return constant(true);
      return make_not(std::move(x));
    }
    if (auto* q = std::get_if<Formula::Quantified>(&f.node)) {
      Formula body = run(std::move(*q->body));
      // A constant body does not depend on the bound variable, so the quantifier is dropped.
      if (is_true(body) || is_false(body)) return body;
      return make_quantified(q->quantifier, q->variable, std::move(body));
    }
    auto& b = std::get<Formula::Binary>(f.node);
    Formula l = run(std::move(*b.left));
    Formula r = run(std::move(*b.right));
    return binary(b.connective, std::move(l), std::move(r));
  }

 private:
  bool is_true(const Formula& f) const { return name_of(f) == true_; }
  bool is_false(const Formula& f) const { return name_of(f) == false_; }
  NameId name_of(const Formula& f) const {
    const auto* a = std::get_if<Formula::Atom>(&f.node);
    // A non-atom gets kUnknown, which makes it neither true nor false.
    return a ? bank_.name(a->atom) : NameTable::kUnknown;
  }
  Formula constant(bool value) { return make_atom(bank_.atom(value ? true_ : false_, {})); }

  Formula atom(AtomId a) {
    // Only two-argument equalities can be decided; any other atom is kept as it is.
    if (bank_.name(a) != equality_ || bank_.arity(a) != 2) return make_atom(a);
    auto args = bank_.args(a);
    for (TermId arg : args) {
      if (bank_.kind(arg) != TermKind::Constant) return make_atom(a);
      std::string_view name = bank_.name_text(arg);
      // Both arguments must be constants whose names begin with a double quote; otherwise the
      // equality is kept.
      if (name.empty() || name.front() != '"') return make_atom(a);
    }
    // The text after the quote is compared, so distinct quoted names are distinct objects. "a" =
    // "a" gives $true and "a" = "b" gives $false.
    return constant(bank_.name_text(args[0]).substr(1) == bank_.name_text(args[1]).substr(1));
  }

  Formula binary(Connective c, Formula l, Formula r) {
    const bool lt = is_true(l), lf = is_false(l), rt = is_true(r), rf = is_false(r);
    switch (c) {
      case Connective::And:
        if (lf || rf) return constant(false);
        if (lt) return r;
        if (rt) return l;
        break;
      case Connective::Or:
        if (lt || rt) return constant(true);
        if (lf) return r;
        if (rf) return l;
        break;
      case Connective::Implies:
        if (lf || rt) return constant(true);
        if (lt) return r;
        // l => $false is Not(l).
        if (rf) return make_not(std::move(l));
        break;
      case Connective::Iff:
        if (lt) return r;
        if (rt) return l;
        // Iff($false, r) is Not(r). When r is $false too, this yields Not($false), which is not
        // folded further.
        if (lf) return make_not(std::move(r));
        if (rf) return make_not(std::move(l));
        break;
      case Connective::Xor:
        if (lf) return r;
        if (rf) return l;
        // Xor($true, r) is Not(r). With both operands true this yields Not($true), which is left
        // as it is.
        if (lt) return make_not(std::move(r));
        if (rt) return make_not(std::move(l));
        break;
      case Connective::Nand:
        if (lf || rf) return constant(true);
        // Nand($true, r) is Not(r), except that Nand($true, $true) is $false.
        if (lt) return rt ? constant(false) : make_not(std::move(r));
        if (rt) return make_not(std::move(l));
        break;
      case Connective::Nor:
        if (lt || rt) return constant(false);
        // Nor($false, r) is Not(r), except that Nor($false, $false) is $true.
        if (lf) return rf ? constant(true) : make_not(std::move(r));
        if (rf) return make_not(std::move(l));
        break;
    }
    // This is reached when neither operand is a constant, so the connective is rebuilt unchanged.
    return make_binary(c, std::move(l), std::move(r));
  }

  TermBank& bank_;
  NameId equality_;
  NameId true_;
  NameId false_;
};

}  // namespace

Formula simplify_formula(TermBank& bank, Formula formula) { return Simplifier(bank).run(std::move(formula)); }

}  // namespace kestrimund
