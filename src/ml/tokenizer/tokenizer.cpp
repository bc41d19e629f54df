/*
 * Turns texts into token ids and attention masks. Each text is checked for UTF-8, split around
 * added tokens in the raw text, normalized, split again around added tokens that match normalized
 * text, pre-tokenized and passed word by word to the model. The ids are then truncated to leave
 * room for special tokens, wrapped by the post-processor and, across a batch, padded. encode_batch
 * spreads contiguous ranges of texts over threads that share the read-only definition but each use
 * their own WordCache and write only their own slots.
 */
#include "ml/tokenizer/tokenizer.h"

#include <algorithm>
#include <thread>

#include "ml/tokenizer/definition.h"

namespace kestrimund::tokenizer {

namespace {

// Runs one added-token-free stretch of normalized text through the
// pre-tokenizer and the model.
std::optional<std::string> tokenize_normalized(const TokenizerDefinition& definition, std::string_view text,
                                               bool at_sequence_start, std::vector<uint32_t>& ids, WordCache& cache) {
  std::vector<TextSpan> spans;
  // An empty matcher means no added tokens apply, so the whole text is one span.
  if (definition.normalized_matcher.empty()) {
    spans.push_back({0, text.size(), std::nullopt});
  } else {
    definition.normalized_matcher.split(text, spans);
  }
  std::vector<Chunk> chunks;
  for (const TextSpan& span : spans) {
    // Added tokens go straight to their ids, in text order, bypassing the model.
    if (span.id) {
      ids.push_back(*span.id);
      continue;
    }
    if (span.begin == span.end) continue;
    const std::string_view span_text = text.substr(span.begin, span.end - span.begin);
    // For a BERT pre-tokenizer the words reach the model as views of the text, skipping the Chunk
    // copies; the walk stops at the first model error.
    if (definition.pre_tokenizer && std::holds_alternative<BertPreTokenizer>(*definition.pre_tokenizer)) {
      // Plain splitting: hand the model views of the text, no copies.
      std::optional<std::string> error;
      for_each_bert_word(span_text, [&](std::string_view word) {
        error = tokenize_word(definition.model, word, ids, &cache);
        return !error.has_value();
      });
      if (error) return error;
      continue;
    }
    chunks.clear();
    // Only the span starting at byte 0 of a text that starts the sequence is marked
    // at_sequence_start, which the Metaspace kFirst scheme reads.
    chunks.push_back({std::string(text.substr(span.begin, span.end - span.begin)), at_sequence_start && span.begin == 0});
    if (definition.pre_tokenizer) pre_tokenize(*definition.pre_tokenizer, chunks);
    for (const Chunk& chunk : chunks)
      if (auto error = tokenize_word(definition.model, chunk.text, ids, &cache)) return error;
  }
  return std::nullopt;
}

std::optional<std::string> tokenize_text(const TokenizerDefinition& definition, std::string_view text,
                                         std::vector<uint32_t>& ids, WordCache& cache) {
  std::vector<TextSpan> spans;
  if (definition.raw_matcher.empty()) {
    spans.push_back({0, text.size(), std::nullopt});
  } else {
    definition.raw_matcher.split(text, spans);
  }
  for (const TextSpan& span : spans) {
    if (span.id) {
      ids.push_back(*span.id);
      continue;
    }
    if (span.begin == span.end) continue;
    const std::string_view raw = text.substr(span.begin, span.end - span.begin);
    std::optional<std::string> error;
    if (definition.normalizer) {
      // The normalized string is a temporary that lives until the end of this statement, long
      // enough for the call that views it; a span after an added token is not treated as the
      // sequence start.
      error = tokenize_normalized(definition, normalize(*definition.normalizer, raw), span.begin == 0, ids, cache);
    } else {
      error = tokenize_normalized(definition, raw, span.begin == 0, ids, cache);
    }
    if (error) return error;
  }
  return std::nullopt;
}

std::optional<std::string> truncate(const TruncationSettings& truncation, std::size_t max_length,
                                    std::vector<uint32_t>& ids) {
  // Zero room, as when special tokens fill max_length, leaves no text ids.
  if (max_length == 0) {
    ids.clear();
    return std::nullopt;
  }
  if (ids.size() <= max_length) return std::nullopt;
  // These checks run only when truncation is actually needed, so short texts pass even with
  // OnlySecond or an oversized stride.
  if (truncation.strategy == TruncationStrategy::kOnlySecond)
    return std::string("truncation strategy OnlySecond needs a second sequence");
  if (truncation.stride >= max_length)
    return "truncation stride " + std::to_string(truncation.stride) + " must be smaller than the room left for the text (" +
           std::to_string(max_length) + " tokens)";
  // Overflowing windows are not kept: only the first window is returned.
  if (truncation.direction == Direction::kRight) {
    // Right keeps the first max_length ids and Left the last: with max_length 3, [1,2,3,4,5]
    // becomes [1,2,3] or [3,4,5].
    ids.resize(max_length);
  } else {
    ids.erase(ids.begin(), ids.end() - static_cast<std::ptrdiff_t>(max_length));
  }
  return std::nullopt;
}

std::optional<std::string> encode_one(const TokenizerDefinition& definition, std::string_view text,
                                      bool add_special_tokens, WordCache& cache, Encoding& encoding) {
  // Invalid UTF-8 is rejected before any splitting or decoding.
  if (!unicode::is_valid_utf8(text)) return std::string("the text is not valid UTF-8");
  std::vector<uint32_t> ids;
  if (auto error = tokenize_text(definition, text, ids, cache)) return error;
  const bool wraps = add_special_tokens && definition.post_processor.has_value();
  if (definition.truncation) {
    const std::size_t added = wraps ? added_token_count(*definition.post_processor) : 0;
    // The limit covers the wrapped result: with max_length 512 and a BERT post-processor adding 2,
    // the text keeps at most 510 ids; if the added count reaches max_length the text is emptied.
    const std::size_t max_length = definition.truncation->max_length > added ? definition.truncation->max_length - added : 0;
    if (auto error = truncate(*definition.truncation, max_length, ids)) return error;
  }
  if (wraps) ids = wrap_with_special_tokens(*definition.post_processor, std::move(ids));
  // Every real id is attended; padding later adds zeros.
  encoding.attention_mask.assign(ids.size(), 1);
  encoding.ids = std::move(ids);
  return std::nullopt;
}

void pad_batch(const PaddingSettings& padding, std::vector<Encoding>& encodings) {
  if (encodings.empty()) return;
  std::size_t target = 0;
  if (padding.fixed_length) {
    target = *padding.fixed_length;
  } else {
    for (const Encoding& encoding : encodings) target = std::max(target, encoding.ids.size());
  }
  // Rounds up: a longest length of 13 with pad_to_multiple_of 8 becomes 16; a zero multiple is
  // ignored.
  if (padding.pad_to_multiple_of && *padding.pad_to_multiple_of > 0 && target % *padding.pad_to_multiple_of != 0)
    target += *padding.pad_to_multiple_of - target % *padding.pad_to_multiple_of;
  for (Encoding& encoding : encodings) {
    // Longer encodings are left as they are; padding never truncates.
    if (encoding.ids.size() >= target) continue;
    const std::size_t missing = target - encoding.ids.size();
    if (padding.direction == Direction::kRight) {
      encoding.ids.insert(encoding.ids.end(), missing, padding.pad_id);
      encoding.attention_mask.insert(encoding.attention_mask.end(), missing, 0);
    } else {
      encoding.ids.insert(encoding.ids.begin(), missing, padding.pad_id);
      encoding.attention_mask.insert(encoding.attention_mask.begin(), missing, 0);
    }
  }
}

struct ChunkFailure {
  std::size_t text_index = 0;
  std::string message;
};

std::optional<ChunkFailure> encode_range(const TokenizerDefinition& definition, const std::vector<std::string>& texts,
                                         bool add_special_tokens, std::size_t begin, std::size_t end,
                                         std::vector<Encoding>& encodings) {
  // One cache per range, so threads never share a cache.
  WordCache cache;
  for (std::size_t i = begin; i < end; ++i)
    if (auto error = encode_one(definition, texts[i], add_special_tokens, cache, encodings[i]))
      return ChunkFailure{i, std::move(*error)};
  return std::nullopt;
}

}  // namespace

std::size_t BatchOptions::default_thread_count() {
  const unsigned hardware = std::thread::hardware_concurrency();
  // hardware_concurrency returns 0 when the count is unknown, treated as 1; the result is capped
  // at 8.
  return std::clamp<std::size_t>(hardware == 0 ? 1 : hardware, 1, 8);
}

TokenizerResult<std::vector<Encoding>> Tokenizer::encode_batch(const std::vector<std::string>& texts,
                                                               bool add_special_tokens, const BatchOptions& options) const {
  using Result = TokenizerResult<std::vector<Encoding>>;
  std::vector<Encoding> encodings(texts.size());
  const std::size_t per_thread = std::max<std::size_t>(options.min_texts_per_thread, 1);
  // With 100 texts, min_texts_per_thread 16 and max_threads 8 there are 6 workers and chunks of
  // 17, the last covering texts 85 to 100; fewer texts than per_thread still get one worker.
  const std::size_t workers = std::clamp<std::size_t>(texts.size() / per_thread, 1, std::max<std::size_t>(options.max_threads, 1));

  std::vector<std::optional<ChunkFailure>> failures(workers);
  const std::size_t chunk = (texts.size() + workers - 1) / workers;
  {
    std::vector<std::jthread> threads;
    threads.reserve(workers - 1);
    for (std::size_t w = 1; w < workers; ++w) {
      threads.emplace_back([&, w] {
        // Clamping leaves a range empty when rounding up leaves no texts for later workers.
        const std::size_t begin = std::min(w * chunk, texts.size());
        const std::size_t end = std::min(begin + chunk, texts.size());
        // Each worker writes only its own failures slot and the encodings in its range, so no
        // locking is needed.
        failures[w] = encode_range(*definition_, texts, add_special_tokens, begin, end, encodings);
      });
    }
    // The calling thread handles the first range itself; leaving this block joins all jthreads
    // before failures are read.
    failures[0] = encode_range(*definition_, texts, add_special_tokens, 0, std::min(chunk, texts.size()), encodings);
  }
  // Chunks are in text order, so the first failing chunk holds the first
  // failing text.
  for (const auto& failure : failures)
    if (failure) return Result::failure("text " + std::to_string(failure->text_index) + ": " + failure->message);

  // Padding runs only after every text has succeeded.
  if (definition_->padding) pad_batch(*definition_->padding, encodings);
  return Result::success(std::move(encodings));
}

std::optional<uint32_t> Tokenizer::token_to_id(std::string_view token) const {
  // Added tokens are checked first, so one whose content matches a vocabulary entry returns the
  // added id.
  for (const AddedToken& added : definition_->added_tokens)
    if (added.content == token) return added.id;
  return model_vocabulary(definition_->model).find(token);
}

std::optional<std::string> Tokenizer::id_to_token(uint32_t id) const {
  // The reverse lookup prefers the model vocabulary, the opposite order from token_to_id.
  if (const std::string* token = model_vocabulary(definition_->model).token(id)) return *token;
  for (const AddedToken& added : definition_->added_tokens)
    if (added.id == id) return added.content;
  return std::nullopt;
}

}  // namespace kestrimund::tokenizer
