#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ml/tokenizer/tokenizer_result.h"

namespace kestrimund::tokenizer {

struct ByteRange {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// An Oniguruma pattern (Ruby syntax, UTF-8), the engine the tokenizer.json
// regexes are written for. Copies share the compiled pattern, which is only
// read while searching, so one Regex can serve several threads.
class Regex {
 public:
  static TokenizerResult<Regex> compile(std::string_view pattern);

  // Non-overlapping matches, left to right. An empty match right after the
  // previous match is skipped so the scan always advances.
  std::vector<ByteRange> find_all(std::string_view text) const;

  const std::string& pattern() const { return pattern_; }

 private:
  struct Compiled;
  Regex(std::shared_ptr<const Compiled> compiled, std::string pattern)
      : compiled_(std::move(compiled)), pattern_(std::move(pattern)) {}
  std::shared_ptr<const Compiled> compiled_;
  std::string pattern_;
};

// Non-overlapping occurrences of a literal, left to right.
std::vector<ByteRange> find_all_literal(std::string_view text, std::string_view literal);

}  // namespace kestrimund::tokenizer
