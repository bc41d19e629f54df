#include "selection/sentence.h"

#include <cstring>
#include <string>
#include <utility>

#include <torch/cuda.h>
#include <torch/script.h>

#include "fol/format.h"
#include "fol/internal_error.h"
#include "selection/sentence_tensors.h"
#include "selection/torch_support.h"

namespace kestrimund {
namespace {

torch::Tensor long_tensor(const std::vector<std::int64_t>& values, std::int64_t rows, std::int64_t columns,
                          const torch::Device& device) {
  torch::Tensor host = torch::empty({rows, columns}, torch::TensorOptions().dtype(torch::kLong));
  if (!values.empty()) std::memcpy(host.data_ptr<std::int64_t>(), values.data(), values.size() * sizeof(std::int64_t));
  return host.to(device);
}

}  // namespace

torch::Device select_sentence_device(bool use_cuda, const std::function<bool()>& cuda_available) {
  return select_model_device(use_cuda, cuda_available);
}

std::vector<std::string> sentence_texts(const TermBank& bank, std::span<const Clause* const> clauses) {
  std::vector<std::string> texts;
  texts.reserve(clauses.size());
  for (const Clause* clause : clauses) texts.push_back(format_clause(bank, *clause));
  return texts;
}

std::vector<tokenizer::Encoding> encode_sentence_texts(const tokenizer::Tokenizer& tokenizer,
                                                       const std::vector<std::string>& texts) {
  tokenizer::TokenizerResult<std::vector<tokenizer::Encoding>> encodings =
      tokenizer.encode_batch(texts, /*add_special_tokens=*/true);
  if (!encodings) throw InternalError("Tokenization failed: " + encodings.error());
  return std::move(encodings).value();
}

SentenceInputs sentence_inputs_from_matrices(const TokenMatrices& matrices, const torch::Device& device) {
  const auto rows = static_cast<std::int64_t>(matrices.rows);
  const auto length = static_cast<std::int64_t>(matrices.length);
  if (matrices.input_ids.size() != matrices.rows * matrices.length ||
      matrices.attention_mask.size() != matrices.input_ids.size()) {
    throw InternalError("sentence inputs: token matrices of the wrong size");
  }
  return {long_tensor(matrices.input_ids, rows, length, device),
          long_tensor(matrices.attention_mask, rows, length, device)};
}

SentenceInputs build_sentence_inputs(const tokenizer::Tokenizer& tokenizer, const TermBank& bank,
                                     std::span<const Clause* const> clauses, std::size_t max_length,
                                     const torch::Device& device) {
  TokenMatrices matrices;
  {
    const std::vector<std::string> texts = sentence_texts(bank, clauses);
    const std::vector<tokenizer::Encoding> encodings = encode_sentence_texts(tokenizer, texts);
    matrices = build_token_matrices(encodings, max_length);
  }
  return sentence_inputs_from_matrices(matrices, device);
}

torch::Tensor sentence_forward(torch::jit::Module& module, SentenceInputs&& inputs) {
  std::vector<torch::jit::IValue> arguments;
  arguments.reserve(2);
  arguments.emplace_back(std::move(inputs.input_ids));
  arguments.emplace_back(std::move(inputs.attention_mask));
  return forward_without_grad(module, std::move(arguments), "Model forward failed");
}

SentenceModel::SentenceModel(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
  if (!impl_) throw InternalError("SentenceModel needs a module and a tokenizer");
}
SentenceModel::~SentenceModel() = default;
SentenceModel::SentenceModel(SentenceModel&&) noexcept = default;
SentenceModel& SentenceModel::operator=(SentenceModel&&) noexcept = default;

bool SentenceModel::on_cuda() const { return impl_->device.is_cuda(); }

Result<std::unique_ptr<SentenceModel>> SentenceModel::load(const std::string& model_path,
                                                           const std::string& tokenizer_path, bool use_cuda) {
  using Loaded = Result<std::unique_ptr<SentenceModel>>;
  torch::Device device(torch::kCPU);
  torch::jit::Module module;
  try {
    device = select_sentence_device(use_cuda, [] { return torch::cuda::is_available(); });
    module = torch::jit::load(model_path, device);
    module.eval();
  } catch (const std::exception& error) {
    return Loaded::failure("Failed to load TorchScript model: " + torch_message(error));
  }
  tokenizer::TokenizerResult<tokenizer::Tokenizer> tokenizer = tokenizer::load_tokenizer(tokenizer_path);
  if (!tokenizer) return Loaded::failure("Failed to load tokenizer: " + tokenizer.error());
  return Loaded::success(std::make_unique<SentenceModel>(
      std::make_unique<Impl>(Impl{std::move(tokenizer).value(), device, std::move(module)})));
}

std::vector<std::vector<float>> SentenceModel::embed(const TermBank& bank, std::span<const Clause* const> clauses) {
  if (clauses.empty()) return {};
  torch::Tensor output;
  try {
    SentenceInputs inputs = build_sentence_inputs(impl_->tokenizer, bank, clauses, max_length(), impl_->device);
    output = sentence_forward(impl_->module, std::move(inputs));
  } catch (const InternalError&) {
    throw;
  } catch (const std::exception& error) {
    throw InternalError("Sentence model tensor operation failed: " + torch_message(error));
  }
  torch::Tensor values;
  try {
    values = output.to(torch::kCPU).reshape({-1}).to(torch::kFloat).contiguous();
  } catch (const std::exception& error) {
    throw InternalError("Converting the model output to a list of 32-bit floats failed: " + torch_message(error));
  }
  const float* data = values.data_ptr<float>();
  std::vector<std::vector<float>> outputs;
  outputs.reserve(static_cast<std::size_t>(values.numel()));
  for (std::int64_t k = 0; k < values.numel(); ++k) outputs.push_back({data[k]});
  return outputs;
}

std::vector<float> SentenceModel::score(std::span<const std::vector<float>* const> outputs) {
  std::vector<float> scores;
  scores.reserve(outputs.size());
  for (const std::vector<float>* output : outputs) {
    if (output->empty()) throw InternalError("Sentence model score: an empty output vector");
    scores.push_back(output->front());
  }
  return scores;
}

Result<std::unique_ptr<CachingSelector>> load_sentence_selector(const std::string& model_path,
                                                                const std::string& tokenizer_path, bool use_cuda) {
  Result<std::unique_ptr<SentenceModel>> model = SentenceModel::load(model_path, tokenizer_path, use_cuda);
  if (!model) return Result<std::unique_ptr<CachingSelector>>::failure(model.error());
  return Result<std::unique_ptr<CachingSelector>>::success(
      std::make_unique<CachingSelector>(std::move(model).value()));
}

}  // namespace kestrimund
