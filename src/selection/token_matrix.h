#pragma once

// The padded id and mask matrices that the sentence model feeds its network,
// built from a batch of tokenizer encodings. Kept free of libtorch so that
// the layout rules can be checked in every build.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ml/tokenizer/tokenizer.h"

namespace kestrimund {

// Two row-major [rows, length] matrices of 64-bit ids and mask values.
struct TokenMatrices {
  std::size_t rows = 0;
  std::size_t length = 0;
  std::vector<std::int64_t> input_ids;
  std::vector<std::int64_t> attention_mask;
};

// length = min(max_length, longest encoding); each row holds the first
// `length` ids and mask values of its encoding, then zeros up to `length`.
// Throws InternalError when an encoding's mask is shorter than its ids.
TokenMatrices build_token_matrices(std::span<const tokenizer::Encoding> encodings, std::size_t max_length);

}  // namespace kestrimund
