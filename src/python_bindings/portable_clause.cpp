#include "python_bindings/portable_clause.h"

#include "fol/internal_error.h"
#include "fol/small_stack.h"

namespace kestrimund::python {

namespace {

// Both walks keep their place in explicit stacks: manual steps nest terms
// without bound, and they run on the caller's thread and stack.

void export_nodes(const TermBank& bank, TermId root, std::vector<PortableNode>& out) {
  SmallStack<TermId, 64> pending;
  pending.push(root);
  while (!pending.empty()) {
    const TermNode& node = bank.node(pending.pop());
    out.push_back(PortableNode{node.kind, node.arity, std::string(bank.names().text(node.name))});
    for (std::uint32_t i = node.arity; i-- > 0;) pending.push(node.args[i]);
  }
}

// Interns the term whose pre-order nodes start at nodes[next], advancing
// `next` past them. Terms are interned in the order of a recursive walk
// (a node after all its arguments), so the bank grows as it always did.
TermId import_nodes(TermBank& bank, const std::vector<PortableNode>& nodes, std::size_t& next) {
  struct Open {
    const PortableNode* node;
    std::size_t first_arg;  // where its arguments start in `args`
  };
  std::vector<Open> open;
  std::vector<TermId> args;
  while (true) {
    if (next >= nodes.size()) throw InternalError("portable term ends early");
    const PortableNode& node = nodes[next++];
    TermId done;
    switch (node.kind) {
      case TermKind::Variable:
        done = bank.variable(node.name);
        break;
      case TermKind::Constant:
        done = bank.constant(node.name);
        break;
      case TermKind::Function:
      case TermKind::Atom:
        if (node.arity > 0) {
          open.push_back(Open{&node, args.size()});
          continue;
        }
        done = node.kind == TermKind::Atom ? bank.atom(bank.intern(node.name), {})
                                           : bank.function(bank.intern(node.name), {});
        break;
      default:
        throw InternalError("portable term of unknown kind");
    }
    // Hand the finished term to its parent, finishing every parent whose
    // last argument it is.
    while (true) {
      if (open.empty()) return done;
      args.push_back(done);
      const Open& parent = open.back();
      if (args.size() - parent.first_arg < parent.node->arity) break;
      const std::span<const TermId> parent_args(args.data() + parent.first_arg, parent.node->arity);
      const NameId name = bank.intern(parent.node->name);
      done = parent.node->kind == TermKind::Atom ? bank.atom(name, parent_args) : bank.function(name, parent_args);
      args.resize(parent.first_arg);
      open.pop_back();
    }
  }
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
