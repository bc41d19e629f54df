/*
 * Derives the retrieval keys of terms and literals from the tagged key packers, and collects the
 * symbol keys of every non-variable subterm under a literal's arguments.
 */
#include "saturation/retrieval_index.h"

#include <algorithm>

#include "fol/keys.h"
#include "fol/small_stack.h"

namespace kestrimund {

std::uint64_t symbol_key(const TermBank& bank, TermId t) {
  const TermNode& node = bank.node(t);
  // The flag separates constants from every other non-variable kind.
  return tagged_term_symbol_key(node.kind != TermKind::Constant, node.name, node.arity);
}

std::uint64_t predicate_key(const TermBank& bank, const Literal& literal, bool polarity) {
  const TermNode& node = bank.node(literal.atom);
  return tagged_predicate_key(polarity, node.name, node.arity);
}

bool append_subterm_symbol_keys(const TermBank& bank, const Literal& literal, std::vector<std::uint64_t>& keys) {
  bool any = false;
  SmallStack<TermId, 64> stack;
  // Only the arguments are pushed, so the atom's own predicate symbol is never keyed here.
  for (TermId arg : bank.args(literal.atom)) stack.push(arg);
  while (!stack.empty()) {
    const TermId t = stack.pop();
    const TermNode& node = bank.node(t);
    if (node.kind == TermKind::Variable) continue;
    any = true;
    keys.push_back(symbol_key(bank, t));
    // Keys come out in stack order and may repeat, so callers run sort_unique before filing them
    // as a set.
    for (std::uint32_t i = 0; i < node.arity; ++i) stack.push(node.args[i]);
  }
  return any;
}

void sort_unique(std::vector<std::uint64_t>& values) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
}

std::size_t PostingIndex::entry_count() const {
  std::size_t total = 0;
  // Retired ids still in a list are counted too.
  for (const auto& [key, posting] : postings_) total += posting.size();
  return total;
}

}  // namespace kestrimund
