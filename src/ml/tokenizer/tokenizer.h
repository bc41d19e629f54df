#pragma once

// Subword tokenizer for definition files in the tokenizer.json format
// (normalizer, pre-tokenizer, WordPiece/BPE/Unigram model, post-processor,
// added tokens, truncation and padding).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ml/tokenizer/tokenizer_result.h"

namespace kestrimund::tokenizer {

struct TokenizerDefinition;

struct Encoding {
  std::vector<uint32_t> ids;
  std::vector<uint32_t> attention_mask;  // 1 for real tokens, 0 for padding
};

struct BatchOptions {
  // Upper bound on worker threads; 0 or 1 encodes on the calling thread.
  std::size_t max_threads = default_thread_count();
  // Batches are only split when every worker gets at least this many texts:
  // below that, starting threads costs more than it saves.
  std::size_t min_texts_per_thread = 256;

  static std::size_t default_thread_count();
};

class Tokenizer {
 public:
  // Encodes every text (UTF-8) with the definition's truncation, then pads the
  // batch as the definition asks. Fails as a whole if any text fails, naming
  // the first failing text.
  TokenizerResult<std::vector<Encoding>> encode_batch(const std::vector<std::string>& texts, bool add_special_tokens,
                                                      const BatchOptions& options = {}) const;

  std::optional<uint32_t> token_to_id(std::string_view token) const;
  // Model vocabulary first, then added tokens.
  std::optional<std::string> id_to_token(uint32_t id) const;

 private:
  friend TokenizerResult<Tokenizer> parse_tokenizer_json(std::string_view json_text);
  explicit Tokenizer(std::shared_ptr<const TokenizerDefinition> definition) : definition_(std::move(definition)) {}
  // Shared and immutable: copies are cheap and may be used from any thread.
  std::shared_ptr<const TokenizerDefinition> definition_;
};

TokenizerResult<Tokenizer> parse_tokenizer_json(std::string_view json_text);
TokenizerResult<Tokenizer> load_tokenizer(const std::filesystem::path& path);

}  // namespace kestrimund::tokenizer
