#pragma once

// The sentence model scorer behind the encoder "sentence". This header is
// libtorch-free on purpose: only src/selection/sentence.cpp sees libtorch.
// The tensor-level API for tests and benchmarks is in
// selection/sentence_tensors.h.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "fol/clause.h"
#include "fol/result.h"
#include "ml/tokenizer/tokenizer.h"
#include "selection/cached.h"
#include "selection/torch_scorer.h"

namespace kestrimund {

// Cap on the token sequence length handed to the network.
inline constexpr std::uint64_t kSentenceMaxLength = 128;

// A TorchScript network over clause texts: each batch is written in the
// clause text form, encoded as one tokenizer batch with special tokens and
// handed over as the padded [B, L] id and mask matrices. Failures begin
// "Tokenization failed: ", "Model forward failed", "Sentence model tensor
// operation failed: " or "Converting the model output to a list of 32-bit
// floats failed: ".
class SentenceModel final : public TorchScriptScorer {
 public:
  SentenceModel(std::unique_ptr<TorchModule> module, tokenizer::Tokenizer tokenizer);

  // Loads the module from `model_path` onto CUDA device 0 when `use_cuda` is
  // set and CUDA is available, else onto the CPU (with `use_cuda` false CUDA
  // is not even asked about), then the tokenizer definition from
  // `tokenizer_path`. Errors: "Failed to load TorchScript model: {}" (the
  // tokenizer is then not read) and "Failed to load tokenizer: {}".
  static Result<std::unique_ptr<SentenceModel>> load(const std::string& model_path, const std::string& tokenizer_path,
                                                     bool use_cuda);

  std::uint64_t max_length() const { return kSentenceMaxLength; }
  const tokenizer::Tokenizer& tokenizer() const { return tokenizer_; }

  void build_arguments(const TermBank& bank, std::span<const Clause* const> clauses, const TorchModule& module,
                       TorchArguments& arguments) const override;

 private:
  tokenizer::Tokenizer tokenizer_;
};

// The selector of a run with the encoder "sentence": a CachingSelector over
// the SentenceModel loaded from the two files. Errors as SentenceModel::load.
Result<std::unique_ptr<CachingSelector>> load_sentence_selector(const std::string& model_path,
                                                                const std::string& tokenizer_path, bool use_cuda);

}  // namespace kestrimund
