#include "python_bindings/portable_clause.h"

#include "fol/internal_error.h"

namespace kestrimund::python {

namespace {

void export_nodes(const TermBank& bank, TermId t, std::vector<PortableNode>& out) {
  const TermNode& node = bank.node(t);
  out.push_back(PortableNode{node.kind, node.arity, std::string(bank.names().text(node.name))});
  for (TermId arg : bank.args(t)) export_nodes(bank, arg, out);
}

TermId import_nodes(TermBank& bank, const std::vector<PortableNode>& nodes, std::size_t& next) {
  if (next >= nodes.size()) throw InternalError("portable term ends early");
  const PortableNode& node = nodes[next++];
  switch (node.kind) {
    case TermKind::Variable:
      return bank.variable(node.name);
    case TermKind::Constant:
      return bank.constant(node.name);
    case TermKind::Function:
    case TermKind::Atom: {
      std::vector<TermId> args;
      args.reserve(node.arity);
      for (std::uint32_t i = 0; i < node.arity; ++i) args.push_back(import_nodes(bank, nodes, next));
      const NameId name = bank.intern(node.name);
      return node.kind == TermKind::Atom ? bank.atom(name, args) : bank.function(name, args);
    }
  }
  throw InternalError("portable term of unknown kind");
}

}  // namespace

PortableClause export_clause(const TermBank& bank, const Clause& clause) {
  PortableClause out;
  out.age = clause.age;
  out.role = clause.role;
  out.literals.reserve(clause.literals.size());
  for (const Literal& literal : clause.literals) {
    PortableLiteral portable{literal.polarity, {}};
    export_nodes(bank, literal.atom, portable.atom);
    out.literals.push_back(std::move(portable));
  }
  return out;
}

Clause import_clause(TermBank& bank, const PortableClause& clause) {
  Clause out;
  out.age = clause.age;
  out.role = clause.role;
  out.literals.reserve(clause.literals.size());
  for (const PortableLiteral& literal : clause.literals) {
    std::size_t next = 0;
    const AtomId atom = import_nodes(bank, literal.atom, next);
    if (next != literal.atom.size()) throw InternalError("portable atom has trailing nodes");
    out.literals.push_back(Literal{atom, literal.polarity});
  }
  return out;
}

}  // namespace kestrimund::python
