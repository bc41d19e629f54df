/*
 * Wraps Oniguruma so tokenizer patterns are compiled once and searched many times. compile
 * initialises the library on first use, builds a UTF-8 pattern and turns library errors into a
 * failed result carrying the library's message; find_all walks the text with repeated searches,
 * collecting byte ranges. find_all_literal does the same for a fixed string using
 * std::string_view::find.
 */
#include "ml/tokenizer/regex.h"

#include <oniguruma.h>

#include "ml/tokenizer/unicode.h"

namespace kestrimund::tokenizer {

namespace {

bool ensure_oniguruma_initialized() {
  // Function-local static: initialised once, thread-safely, before the first
  // pattern is compiled.
  static const bool initialized = [] {
    OnigEncoding encodings[] = {ONIG_ENCODING_UTF8};
    return onig_initialize(encodings, 1) == ONIG_NORMAL;
  }();
  return initialized;
}

struct RegionDeleter {
  // The second argument also frees the region object itself, not only its contents.
  void operator()(OnigRegion* region) const { onig_region_free(region, 1); }
};

}  // namespace

struct Regex::Compiled {
  regex_t* regex = nullptr;
  ~Compiled() {
    if (regex != nullptr) onig_free(regex);
  }
};

TokenizerResult<Regex> Regex::compile(std::string_view pattern) {
  if (!ensure_oniguruma_initialized()) return TokenizerResult<Regex>::failure("cannot initialise Oniguruma");
  auto compiled = std::make_shared<Compiled>();
  OnigErrorInfo error_info;
  const auto* begin = reinterpret_cast<const OnigUChar*>(pattern.data());
  const int status = onig_new(&compiled->regex, begin, begin + pattern.size(), ONIG_OPTION_NONE, ONIG_ENCODING_UTF8,
                              ONIG_SYNTAX_DEFAULT, &error_info);
  if (status != ONIG_NORMAL) {
    // Cleared so the destructor does not pass a failed pattern to onig_free.
    compiled->regex = nullptr;
    OnigUChar message[ONIG_MAX_ERROR_MESSAGE_LEN];
    onig_error_code_to_str(message, status, &error_info);
    return TokenizerResult<Regex>::failure("invalid regex pattern '" + std::string(pattern) +
                                           "': " + reinterpret_cast<const char*>(message));
  }
  return TokenizerResult<Regex>::success(Regex(std::move(compiled), std::string(pattern)));
}

std::vector<ByteRange> Regex::find_all(std::string_view text) const {
  std::vector<ByteRange> matches;
  std::unique_ptr<OnigRegion, RegionDeleter> region(onig_region_new());
  const auto* begin = reinterpret_cast<const OnigUChar*>(text.data());
  const auto* end = begin + text.size();
  std::size_t search_from = 0;
  bool has_previous = false;
  std::size_t previous_end = 0;
  // The inclusive bound lets an empty match at the very end of the text be found.
  while (search_from <= text.size()) {
    onig_region_clear(region.get());
    const int found = onig_search(compiled_->regex, begin, end, begin + search_from, end, region.get(), ONIG_OPTION_NONE);
    // A negative result, whether no match or a search error, ends the scan.
    if (found < 0) break;
    const auto match_begin = static_cast<std::size_t>(region->beg[0]);
    const auto match_end = static_cast<std::size_t>(region->end[0]);
    if (match_begin == match_end && has_previous && previous_end == match_end) {
      // Steps over one UTF-8 character, or past the end to stop; with "a*" on "ba" the scan yields
      // [0,0) and [1,2) and skips the repeated empty matches.
      search_from += search_from < text.size() ? unicode::sequence_length(static_cast<unsigned char>(text[search_from])) : 1;
      continue;
    }
    matches.push_back({match_begin, match_end});
    search_from = match_end;
    previous_end = match_end;
    has_previous = true;
  }
  return matches;
}

std::vector<ByteRange> find_all_literal(std::string_view text, std::string_view literal) {
  std::vector<ByteRange> matches;
  if (literal.empty()) return matches;
  // Resuming after each occurrence keeps matches from overlapping: "aa" in "aaa" is found only at
  // [0,2).
  for (std::size_t at = text.find(literal); at != std::string_view::npos; at = text.find(literal, at + literal.size()))
    matches.push_back({at, at + literal.size()});
  return matches;
}

}  // namespace kestrimund::tokenizer
