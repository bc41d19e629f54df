#pragma once

// The sentence model scorer behind the encoder "sentence". This header is
// libtorch-free on purpose: only src/selection/sentence.cpp sees libtorch.
// The tensor-level API for tests and benchmarks is in
// selection/sentence_tensors.h.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fol/clause.h"
#include "fol/result.h"
#include "selection/cached.h"

namespace kestrimund {

// Cap on the token sequence length handed to the network.
inline constexpr std::uint64_t kSentenceMaxLength = 128;

// A TorchScript network over clause texts. Each embed call writes the
// clauses in the clause text form, encodes them as one tokenizer batch with
// special tokens, runs the module once on the padded [B, L] id and mask
// matrices and answers one single-value output vector per value of the
// module's output.
class SentenceModel final : public ClauseEmbedder {
 public:
  struct Impl;  // the tokenizer, the libtorch module and device

  explicit SentenceModel(std::unique_ptr<Impl> impl);
  ~SentenceModel() override;
  SentenceModel(SentenceModel&&) noexcept;
  SentenceModel& operator=(SentenceModel&&) noexcept;

  // Loads the module from `model_path` onto CUDA device 0 when `use_cuda` is
  // set and CUDA is available, else onto the CPU (with `use_cuda` false CUDA
  // is not even asked about), then the tokenizer definition from
  // `tokenizer_path`. Errors: "Failed to load TorchScript model: {}" (the
  // tokenizer is then not read) and "Failed to load tokenizer: {}".
  static Result<std::unique_ptr<SentenceModel>> load(const std::string& model_path, const std::string& tokenizer_path,
                                                     bool use_cuda);

  // Throws InternalError when tokenizing ("Tokenization failed: ..."), a
  // tensor operation, the forward call ("Model forward failed: ...") or the
  // conversion of the output fails.
  std::vector<std::vector<float>> embed(const TermBank& bank, std::span<const Clause* const> clauses) override;
  // The first value of each output vector.
  std::vector<float> score(std::span<const std::vector<float>* const> outputs) override;

  std::uint64_t max_length() const { return kSentenceMaxLength; }
  bool on_cuda() const;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// The selector of a run with the encoder "sentence": a CachingSelector over
// the SentenceModel loaded from the two files. Errors as SentenceModel::load.
Result<std::unique_ptr<CachingSelector>> load_sentence_selector(const std::string& model_path,
                                                                const std::string& tokenizer_path, bool use_cuda);

}  // namespace kestrimund
