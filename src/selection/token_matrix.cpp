/*
 * Lays tokenizer encodings out as two row-major matrices with one row per encoding. Each row is
 * cut to the shorter of max_length and the longest encoding, then zero-padded.
 */
#include "selection/token_matrix.h"

#include <algorithm>
#include <string>

#include "fol/internal_error.h"

namespace kestrimund {

TokenMatrices build_token_matrices(std::span<const tokenizer::Encoding> encodings, std::size_t max_length) {
  std::size_t longest = 0;
  for (std::size_t row = 0; row < encodings.size(); ++row) {
    const tokenizer::Encoding& encoding = encodings[row];
    // A mask longer than the ids is allowed: its extra values are never copied, since rows are cut
    // by the id count.
    if (encoding.attention_mask.size() < encoding.ids.size()) {
      throw InternalError("token matrices: encoding " + std::to_string(row) + " has " +
                          std::to_string(encoding.ids.size()) + " ids but only " +
                          std::to_string(encoding.attention_mask.size()) + " mask values");
    }
    longest = std::max(longest, encoding.ids.size());
  }
  TokenMatrices matrices;
  matrices.rows = encodings.size();
  // For example, encodings of 5 and 9 ids with max_length 128 give length 9, and an empty batch
  // gives rows 0 and length 0.
  matrices.length = std::min(max_length, longest);
  // Zero-filled up front: padding is then just the part of a row not copied.
  matrices.input_ids.assign(matrices.rows * matrices.length, 0);
  matrices.attention_mask.assign(matrices.rows * matrices.length, 0);
  for (std::size_t row = 0; row < encodings.size(); ++row) {
    const tokenizer::Encoding& encoding = encodings[row];
    // With max_length 4 and a longest encoding of 9 ids, that encoding keeps its first 4 ids,
    // while a 2-id encoding keeps both and is followed by 2 zeros.
    const std::size_t kept = std::min(matrices.length, encoding.ids.size());
    const std::size_t offset = row * matrices.length;
    // Ids are widened without sign: every uint32 id stays non-negative.
    std::copy_n(encoding.ids.begin(), kept, matrices.input_ids.begin() + static_cast<std::ptrdiff_t>(offset));
    std::copy_n(encoding.attention_mask.begin(), kept,
                matrices.attention_mask.begin() + static_cast<std::ptrdiff_t>(offset));
  }
  return matrices;
}

}  // namespace kestrimund
