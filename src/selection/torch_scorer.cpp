/*
 * Drives a TorchScript model over clause batches. embed gets the module's arguments from the
 * subclass, runs one forward pass and splits the flattened float output into one-value vectors;
 * score reads the first value of each. Other errors become InternalError with the model's own
 * prefixes.
 */
#include "selection/torch_scorer.h"

#include <string>
#include <utility>

#include "fol/internal_error.h"
#include "selection/torch_support.h"

namespace kestrimund {

TorchScriptScorer::TorchScriptScorer(std::unique_ptr<TorchModule> module, const TorchScorerMessages& messages)
    : module_(std::move(module)), messages_(&messages) {
  // Every later call dereferences module_ without a check, so a null module is refused here.
  if (!module_) throw InternalError("a TorchScript scorer needs a module");
}
TorchScriptScorer::~TorchScriptScorer() = default;
TorchScriptScorer::TorchScriptScorer(TorchScriptScorer&&) noexcept = default;
TorchScriptScorer& TorchScriptScorer::operator=(TorchScriptScorer&&) noexcept = default;

bool TorchScriptScorer::on_cuda() const { return module_->device.is_cuda(); }

std::vector<std::vector<float>> TorchScriptScorer::embed(const TermBank& bank, std::span<const Clause* const> clauses) {
  // An empty batch returns before any arguments are built or the module runs.
  if (clauses.empty()) return {};
  torch::Tensor output;
  try {
    TorchArguments arguments;
    build_arguments(bank, clauses, *module_, arguments);
    output = forward_without_grad(module_->module, std::move(arguments.values), messages_->forward_failed);
  } catch (const InternalError&) {
    throw;
  } catch (const std::exception& error) {
    throw InternalError(std::string(messages_->tensor_failed) + torch_message(error));
  }
  torch::Tensor values;
  try {
    // The output is flattened, so a [3, 1] output gives three one-value vectors; their count is
    // the element count, not the batch size.
    values = output.to(torch::kCPU).reshape({-1}).to(torch::kFloat).contiguous();
  } catch (const std::exception& error) {
    throw InternalError(std::string(messages_->conversion_failed) + torch_message(error));
  }
  const float* data = values.data_ptr<float>();
  std::vector<std::vector<float>> outputs;
  outputs.reserve(static_cast<std::size_t>(values.numel()));
  for (std::int64_t k = 0; k < values.numel(); ++k) outputs.push_back({data[k]});
  return outputs;
}

std::vector<float> TorchScriptScorer::score(std::span<const std::vector<float>* const> outputs) {
  std::vector<float> scores;
  scores.reserve(outputs.size());
  for (const std::vector<float>* output : outputs) {
    if (output->empty()) throw InternalError(std::string(messages_->empty_output));
    scores.push_back(output->front());
  }
  return scores;
}

}  // namespace kestrimund
