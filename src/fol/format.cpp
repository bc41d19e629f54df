/*
 * Renders terms, atoms, literals and clauses as the plain text form, and separately as a
 * record-style debug form. For plain text, each public formatter sizes a StringCursor from a byte
 * bound. The internal append helpers then write into it, reserving each piece's byte count before
 * putting it. Plain rendering walks terms with an explicit stack. Debug rendering appends straight
 * to a std::string by recursion between append_debug_term and append_debug_list.
 */
#include "fol/format.h"

#include "fol/small_stack.h"
#include "fol/string_cursor.h"

#include <cstdio>

namespace kestrimund {
namespace {

// Writes name "(" args joined by "," ")" for every function and atom below
// `root`, iteratively so that deep terms cannot exhaust the stack. The stack
// starts inline, so the usual shallow terms allocate nothing but output.
void append_plain(StringCursor& out, const TermBank& bank, TermId root) {
  // node is the function or atom being written; next is the index of its next argument to print.
  struct Frame {
    const TermNode* node;
    std::uint32_t next;
  };
  const NameTable& names = bank.names();
  const TermNode* top = &bank.node(root);
  const std::string_view root_name = names.text(top->name);
  // One extra byte covers the "(" written after a non-leaf root.
  out.reserve(root_name.size() + 1);
  out.put(root_name);
  // A variable or constant root is just its name, e.g. "X".
  if (top->kind == TermKind::Variable || top->kind == TermKind::Constant) return;
  out.put('(');
  SmallStack<Frame, 32> stack;
  stack.push({top, 0});
  while (!stack.empty()) {
    // f.next is advanced before any push, and f is not used afterwards.
    Frame& f = stack.top();
    // All arguments are written, so the node is closed. E.g. f(X,g(a)) emits "f(", "X", ",g(",
    // "a", ")", ")", giving "f(X,g(a))".
    if (f.next == f.node->arity) {
      out.reserve(1);
      out.put(')');
      stack.pop();
      continue;
    }
    const bool comma = f.next > 0;
    const TermNode& child = bank.node(f.node->args[f.next++]);
    const std::string_view name = names.text(child.name);
    // A comma before, an opening parenthesis after.
    out.reserve(name.size() + 2);
    if (comma) out.put(',');
    out.put(name);
    if (child.kind == TermKind::Variable || child.kind == TermKind::Constant) continue;
    out.put('(');
    stack.push({&child, 0});
  }
}

void append_atom(StringCursor& out, const TermBank& bank, AtomId atom) {
  // An equation prints its two argument terms around " = "; other atoms print like functions, with
  // the predicate name first.
  if (bank.is_equation(atom)) {
    auto args = bank.args(atom);
    append_plain(out, bank, args[0]);
    out.reserve(3);
    out.put(" = ");
    append_plain(out, bank, args[1]);
  } else {
    append_plain(out, bank, atom);
  }
}

void append_literal(StringCursor& out, const TermBank& bank, const Literal& literal) {
  if (!literal.polarity) {
    out.reserve(1);
    out.put('~');
  }
  append_atom(out, bank, literal.atom);
}

// At least the length of the text of `t`: its names, and for each function
// or atom a parenthesis on either side of its arguments and a comma between
// them (at most its arity plus two).
std::size_t text_bytes_bound(const TermBank& bank, TermId t) {
  // Three bytes per symbol cover the parentheses and the comma each symbol can introduce.
  return bank.name_bytes(t) + 3 * bank.node(t).symbol_count;
}

}  // namespace

std::size_t text_bytes_bound(const TermBank& bank, std::span<const Literal> literals) {
  // "~" and a separator for every literal, and an atom's text at most.
  std::size_t bytes = 0;
  // The separator is counted for every literal, though only n − 1 are written, so the bound may
  // exceed the true length.
  for (const Literal& literal : literals) bytes += 1 + text_bytes_bound(bank, literal.atom) + kDisjunctionSeparator.size();
  return bytes;
}

std::string format_term(const TermBank& bank, TermId t) {
  std::string out;
  StringCursor cursor(out, text_bytes_bound(bank, t));
  append_plain(cursor, bank, t);
  return out;
}

std::string format_atom(const TermBank& bank, AtomId atom) {
  std::string out;
  StringCursor cursor(out, text_bytes_bound(bank, atom));
  append_atom(cursor, bank, atom);
  return out;
}

void append_literal(std::string& out, const TermBank& bank, const Literal& literal) {
  // The extra byte is for a possible "~".
  StringCursor cursor(out, 1 + text_bytes_bound(bank, literal.atom));
  append_literal(cursor, bank, literal);
}

std::string format_literal(const TermBank& bank, const Literal& literal) {
  std::string out;
  append_literal(out, bank, literal);
  return out;
}

std::string format_literals(const TermBank& bank, std::span<const Literal> literals) {
  // An empty literal list prints as kEmptyClauseText.
  if (literals.empty()) return std::string(kEmptyClauseText);
  std::string out;
  {
    StringCursor cursor(out, text_bytes_bound(bank, literals));
    for (std::size_t i = 0; i < literals.size(); ++i) {
      if (i > 0) {
        cursor.reserve(kDisjunctionSeparator.size());
        cursor.put(kDisjunctionSeparator);
      }
      append_literal(cursor, bank, literals[i]);
    }
  }
  return out;
}

std::string format_clause(const TermBank& bank, const Clause& clause) {
  return format_literals(bank, clause.literals);
}

std::vector<std::string> literal_texts(const TermBank& bank, const Clause& clause) {
  std::vector<std::string> texts;
  texts.reserve(clause.literals.size());
  for (const Literal& l : clause.literals) texts.push_back(format_literal(bank, l));
  return texts;
}

std::vector<std::string> clause_texts(const TermBank& bank, const std::vector<Clause>& clauses) {
  std::vector<std::string> texts;
  texts.reserve(clauses.size());
  for (const Clause& c : clauses) texts.push_back(format_clause(bank, c));
  return texts;
}

void append_debug_name(std::string& out, std::string_view name) {
  out.push_back('"');
  for (char ch : name) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      case '\0': out.append("\\0"); break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out.append(buf);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

namespace {

void append_debug_list(std::string& out, const TermBank& bank, std::span<const TermId> terms);

// Recursive, so unlike append_plain its depth is limited by the call stack. Functions and atoms
// both print as a Function record with name, arity and the argument list.
void append_debug_term(std::string& out, const TermBank& bank, TermId t) {
  const TermNode& n = bank.node(t);
  std::string_view name = bank.names().text(n.name);
  switch (n.kind) {
    case TermKind::Variable:
      out.append("Variable(Variable { name: ");
      append_debug_name(out, name);
      out.append(" })");
      return;
    case TermKind::Constant:
      out.append("Constant(Constant { name: ");
      append_debug_name(out, name);
      out.append(" })");
      return;
    case TermKind::Function:
    case TermKind::Atom:
      out.append("Function(FunctionSymbol { name: ");
      append_debug_name(out, name);
      out.append(", arity: ").append(std::to_string(n.arity)).append(" }, ");
      append_debug_list(out, bank, bank.args(t));
      out.push_back(')');
      return;
  }
}

void append_debug_list(std::string& out, const TermBank& bank, std::span<const TermId> terms) {
  out.push_back('[');
  for (std::size_t i = 0; i < terms.size(); ++i) {
    if (i > 0) out.append(", ");
    append_debug_term(out, bank, terms[i]);
  }
  out.push_back(']');
}

}  // namespace

std::string debug_term(const TermBank& bank, TermId t) {
  std::string out;
  append_debug_term(out, bank, t);
  return out;
}

// E.g. p(X) → Atom { predicate: PredicateSymbol { name: "p", arity: 1 }, args: [Variable(Variable
// { name: "X" })] }.
std::string debug_atom(const TermBank& bank, AtomId atom) {
  std::string out = "Atom { predicate: PredicateSymbol { name: ";
  append_debug_name(out, bank.name_text(atom));
  out.append(", arity: ").append(std::to_string(bank.arity(atom))).append(" }, args: ");
  append_debug_list(out, bank, bank.args(atom));
  out.append(" }");
  return out;
}

}  // namespace kestrimund
