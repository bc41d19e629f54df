#pragma once

#include <optional>
#include <vector>

#include "ml/tokenizer/components.h"
#include "ml/tokenizer/tokenizer.h"

namespace kestrimund::tokenizer {

struct TokenizerDefinition {
  std::optional<Normalizer> normalizer;
  std::optional<PreTokenizer> pre_tokenizer;
  Model model;
  std::optional<PostProcessor> post_processor;
  std::vector<AddedToken> added_tokens;
  // Added tokens with normalized=false are found in the text as given; the
  // others in the normalized text, by their normalized form.
  AddedTokenMatcher raw_matcher;
  AddedTokenMatcher normalized_matcher;
  std::optional<TruncationSettings> truncation;
  std::optional<PaddingSettings> padding;
};

}  // namespace kestrimund::tokenizer
