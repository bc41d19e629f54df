#include "saturation/retrieval_index.h"

#include <algorithm>

#include "fol/small_stack.h"

namespace kestrimund {

namespace {

std::uint64_t pack(std::uint64_t tag, std::uint64_t name, std::uint64_t arity) {
  // 2 bits of tag, 30 bits of arity, 32 bits of name.
  return (tag << 62) | ((arity & 0x3FFFFFFFULL) << 32) | (name & 0xFFFFFFFFULL);
}

constexpr std::uint64_t kMixer = 0x9E3779B97F4A7C15ULL;

}  // namespace

std::uint64_t symbol_key(const TermBank& bank, TermId t) {
  const TermNode& node = bank.node(t);
  return pack(node.kind == TermKind::Constant ? 0 : 1, node.name, node.arity);
}

std::uint64_t predicate_key(const TermBank& bank, const Literal& literal, bool polarity) {
  const TermNode& node = bank.node(literal.atom);
  return pack(polarity ? 2 : 3, node.name, node.arity);
}

std::uint64_t predicate_first_argument_key(const TermBank& bank, const Literal& literal, bool polarity) {
  const std::uint64_t first = symbol_key(bank, bank.args(literal.atom)[0]);
  std::uint64_t h = predicate_key(bank, literal, polarity) * kMixer;
  h ^= first + kMixer + (h << 6) + (h >> 2);
  return h;
}

std::uint64_t predicate_second_argument_key(const TermBank& bank, const Literal& literal, bool polarity) {
  const std::uint64_t second = symbol_key(bank, bank.args(literal.atom)[1]);
  std::uint64_t h = predicate_key(bank, literal, polarity) * kMixer + 1;
  h ^= second + kMixer + (h << 6) + (h >> 2);
  return h;
}

bool append_subterm_symbol_keys(const TermBank& bank, const Literal& literal, std::vector<std::uint64_t>& keys) {
  bool any = false;
  SmallStack<TermId, 64> stack;
  for (TermId arg : bank.args(literal.atom)) stack.push(arg);
  while (!stack.empty()) {
    const TermId t = stack.pop();
    const TermNode& node = bank.node(t);
    if (node.kind == TermKind::Variable) continue;
    any = true;
    keys.push_back(symbol_key(bank, t));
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
  for (const auto& [key, posting] : postings_) total += posting.ids.size();
  return total;
}

}  // namespace kestrimund
