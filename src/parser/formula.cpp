/*
 * Builds and inspects the formula tree, in which each node owns its children through unique_ptr.
 * The constructors move their operands into freshly boxed nodes; the truth constants are interned
 * in the TermBank as arity-0 atoms named "$true" and "$false" and are recognised by that name.
 * deep_copy and debug_formula both walk the tree recursively, so their stack depth follows the
 * formula's depth.
 */
#include "parser/formula.h"

#include "fol/format.h"
#include "fol/internal_error.h"

namespace kestrimund {
namespace {

std::unique_ptr<Formula> box(Formula f) { return std::make_unique<Formula>(std::move(f)); }

}  // namespace

Formula make_atom(AtomId atom) { return Formula{Formula::Atom{atom}}; }

Formula make_not(Formula operand) { return Formula{Formula::Not{box(std::move(operand))}}; }

Formula make_binary(Connective connective, Formula left, Formula right) {
  return Formula{Formula::Binary{connective, box(std::move(left)), box(std::move(right))}};
}

Formula make_quantified(Quantifier quantifier, NameId variable, Formula body) {
  return Formula{Formula::Quantified{quantifier, variable, box(std::move(body))}};
}

Formula true_formula(TermBank& bank) { return make_atom(bank.atom(bank.intern("$true"), {})); }
Formula false_formula(TermBank& bank) { return make_atom(bank.atom(bank.intern("$false"), {})); }

bool is_true_formula(const TermBank& bank, const Formula& f) {
  const auto* atom = std::get_if<Formula::Atom>(&f.node);
  // The test compares the atom's name text, not its handle, so any atom whose name text is "$true"
  // counts.
  return atom != nullptr && bank.name_text(atom->atom) == "$true";
}

bool is_false_formula(const TermBank& bank, const Formula& f) {
  const auto* atom = std::get_if<Formula::Atom>(&f.node);
  return atom != nullptr && bank.name_text(atom->atom) == "$false";
}

Formula deep_copy(const Formula& f) {
  // Terms are immutable and hash-consed, so the atom handle is the copy.
  if (const auto* a = std::get_if<Formula::Atom>(&f.node)) return make_atom(a->atom);
  if (const auto* n = std::get_if<Formula::Not>(&f.node)) return make_not(deep_copy(*n->operand));
  if (const auto* b = std::get_if<Formula::Binary>(&f.node)) {
    return make_binary(b->connective, deep_copy(*b->left), deep_copy(*b->right));
  }
  const auto& q = std::get<Formula::Quantified>(f.node);
  return make_quantified(q.quantifier, q.variable, deep_copy(*q.body));
}

std::string_view connective_name(Connective connective) {
  switch (connective) {
    case Connective::And: return "And";
    case Connective::Or: return "Or";
    case Connective::Implies: return "Implies";
    case Connective::Iff: return "Iff";
    case Connective::Xor: return "Xor";
    case Connective::Nand: return "Nand";
    case Connective::Nor: return "Nor";
  }
  // Reached only for a value outside the seven connectives.
  throw InternalError("unknown connective");
}

namespace {

// Each node is written as its kind followed by its parts in parentheses, so nesting in the output
// mirrors nesting in the tree.
void append_debug(std::string& out, const TermBank& bank, const Formula& f) {
  if (const auto* a = std::get_if<Formula::Atom>(&f.node)) {
    out.append("Atom(").append(debug_atom(bank, a->atom)).push_back(')');
  } else if (const auto* n = std::get_if<Formula::Not>(&f.node)) {
    out.append("Not(");
    append_debug(out, bank, *n->operand);
    out.push_back(')');
  } else if (const auto* b = std::get_if<Formula::Binary>(&f.node)) {
    out.append(connective_name(b->connective)).push_back('(');
    append_debug(out, bank, *b->left);
    out.append(", ");
    append_debug(out, bank, *b->right);
    out.push_back(')');
  } else {
    const auto& q = std::get<Formula::Quantified>(f.node);
    out.append("Quantified(").append(q.quantifier == Quantifier::Forall ? "Forall" : "Exists");
    out.append(", Variable { name: ");
    // The variable's name text is formatted by append_debug_name, as in the quoted "Y" of the
    // header's example.
    append_debug_name(out, bank.names().text(q.variable));
    out.append(" }, ");
    append_debug(out, bank, *q.body);
    out.push_back(')');
  }
}

}  // namespace

std::string debug_formula(const TermBank& bank, const Formula& f) {
  std::string out;
  append_debug(out, bank, f);
  return out;
}

}  // namespace kestrimund
