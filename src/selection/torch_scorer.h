#pragma once

// The base of the TorchScript model scorers (graph and sentence): it owns
// the loaded module, runs it on a batch of clauses without gradients, reads
// its output flat and scores by the first value of each output vector. A
// model supplies only how a batch of clauses becomes the module's arguments.
// This header is libtorch-free on purpose: only the scorers' sources see
// libtorch (selection/torch_support.h defines the two types named here).

#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "fol/clause.h"
#include "fol/result.h"
#include "selection/cached.h"

namespace kestrimund {

struct TorchModule;
struct TorchArguments;

// The texts a scorer's failures begin with, so that each names its model.
struct TorchScorerMessages {
  std::string_view forward_failed;     // the forward call failed or gave no tensor
  std::string_view tensor_failed;      // a tensor operation while building the inputs or calling forward
  std::string_view conversion_failed;  // reading the output as 32-bit floats
  std::string_view empty_output;       // score asked of an empty output vector
};

class TorchScriptScorer : public ClauseEmbedder {
 public:
  ~TorchScriptScorer() override;
  TorchScriptScorer(TorchScriptScorer&&) noexcept;
  TorchScriptScorer& operator=(TorchScriptScorer&&) noexcept;

  // Builds the module's arguments for the whole batch, runs the module once
  // and answers one single-value output vector per value of its output, in
  // order. Throws InternalError when building the inputs, a tensor
  // operation, the forward call or reading the output fails.
  std::vector<std::vector<float>> embed(const TermBank& bank, std::span<const Clause* const> clauses) final;
  // The first value of each output vector.
  std::vector<float> score(std::span<const std::vector<float>* const> outputs) final;

  bool on_cuda() const;
  TorchModule& module() { return *module_; }

  // Fills `arguments` with the module's inputs for `clauses`, placed on the
  // module's device. Throws InternalError for inputs it cannot build;
  // libtorch's own exceptions pass through.
  virtual void build_arguments(const TermBank& bank, std::span<const Clause* const> clauses,
                               const TorchModule& module, TorchArguments& arguments) const = 0;

 protected:
  // `messages` must outlive the scorer (each model keeps its own constant).
  TorchScriptScorer(std::unique_ptr<TorchModule> module, const TorchScorerMessages& messages);

 private:
  std::unique_ptr<TorchModule> module_;
  const TorchScorerMessages* messages_;
};

// The caching selector over a loaded model, or the model's load error.
template <typename Model>
Result<std::unique_ptr<CachingSelector>> caching_selector_over(Result<std::unique_ptr<Model>> model) {
  if (!model) return Result<std::unique_ptr<CachingSelector>>::failure(model.error());
  return Result<std::unique_ptr<CachingSelector>>::success(std::make_unique<CachingSelector>(std::move(model).value()));
}

}  // namespace kestrimund
