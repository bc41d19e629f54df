#pragma once

// Tensor-level view of the sentence model scorer, for tests and benchmarks.
// Includes libtorch: do not include it from the rest of the system.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <torch/script.h>

#include "fol/clause.h"
#include "ml/tokenizer/tokenizer.h"
#include "selection/sentence.h"
#include "selection/torch_support.h"
#include "selection/token_matrix.h"

namespace kestrimund {

// The two inputs of the network, in the order the module takes them.
struct SentenceInputs {
  torch::Tensor input_ids;       // Int64 [B, L]
  torch::Tensor attention_mask;  // Int64 [B, L]
};

// The clause text of each clause, in order.
std::vector<std::string> sentence_texts(const TermBank& bank, std::span<const Clause* const> clauses);

// One batch encoding with special tokens added. Throws InternalError
// "Tokenization failed: ..." when the tokenizer reports an error.
std::vector<tokenizer::Encoding> encode_sentence_texts(const tokenizer::Tokenizer& tokenizer,
                                                       const std::vector<std::string>& texts);

// The two Int64 [rows, length] tensors holding the matrices, on `device`.
SentenceInputs sentence_inputs_from_matrices(const TokenMatrices& matrices, const torch::Device& device);

// Texts, encoding and matrices for one batch of clauses.
SentenceInputs build_sentence_inputs(const tokenizer::Tokenizer& tokenizer, const TermBank& bank,
                                     std::span<const Clause* const> clauses, std::size_t max_length,
                                     const torch::Device& device);

// Runs the module with gradient recording off (restored afterwards); the
// inputs are consumed. Throws InternalError "Model forward failed: ...".
torch::Tensor sentence_forward(torch::jit::Module& module, SentenceInputs&& inputs);

}  // namespace kestrimund
