/*
 * Turns a batch of clauses into the sentence network's inputs and runs the network. Each clause is
 * printed as text, and the texts are encoded in one tokenizer batch. The encodings are then laid
 * out as padded id and mask matrices and copied into two Int64 tensors on the module's device.
 * SentenceModel plugs this into TorchScriptScorer through build_arguments. load reads both the
 * module and the tokenizer, which the model keeps for every later batch.
 */
#include "selection/sentence.h"

#include <cstring>
#include <string>
#include <utility>

#include <torch/script.h>

#include "fol/format.h"
#include "fol/internal_error.h"
#include "selection/sentence_tensors.h"
#include "selection/torch_support.h"

namespace kestrimund {
namespace {

// Fills a CPU tensor from `values` in row-major order and only then moves it to `device`; `values`
// must hold exactly rows*columns entries, which sentence_inputs_from_matrices checks.
torch::Tensor long_tensor(const std::vector<std::int64_t>& values, std::int64_t rows, std::int64_t columns,
                          const torch::Device& device) {
  torch::Tensor host = torch::empty({rows, columns}, torch::TensorOptions().dtype(torch::kLong));
  // An empty batch or a zero length leaves nothing to copy, so memcpy is never handed an empty
  // vector's data pointer.
  if (!values.empty()) std::memcpy(host.data_ptr<std::int64_t>(), values.data(), values.size() * sizeof(std::int64_t));
  return host.to(device);
}

// The field order follows TorchScorerMessages: forward, tensor operation, conversion, empty
// output. The constant has static storage, as the scorer's constructor requires.
constexpr TorchScorerMessages kSentenceMessages{
    "Model forward failed", "Sentence model tensor operation failed: ",
    "Converting the model output to a list of 32-bit floats failed: ", "Sentence model score: an empty output vector"};

std::vector<torch::jit::IValue> sentence_arguments(SentenceInputs&& inputs) {
  // Ids come first and the mask second, the order the module takes them.
  return forward_arguments(std::move(inputs.input_ids), std::move(inputs.attention_mask));
}

}  // namespace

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
  // This is checked before any copy, since long_tensor writes values.size() elements into a
  // rows-by-length tensor.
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
  return forward_without_grad(module, sentence_arguments(std::move(inputs)), kSentenceMessages.forward_failed);
}

SentenceModel::SentenceModel(std::unique_ptr<TorchModule> module, tokenizer::Tokenizer tokenizer)
    : TorchScriptScorer(std::move(module), kSentenceMessages), tokenizer_(std::move(tokenizer)) {}

Result<std::unique_ptr<SentenceModel>> SentenceModel::load(const std::string& model_path,
                                                           const std::string& tokenizer_path, bool use_cuda) {
  using Loaded = Result<std::unique_ptr<SentenceModel>>;
  Result<std::unique_ptr<TorchModule>> module = load_torch_module(model_path, use_cuda);
  if (!module) return Loaded::failure("Failed to load TorchScript model: " + module.error());
  tokenizer::TokenizerResult<tokenizer::Tokenizer> tokenizer = tokenizer::load_tokenizer(tokenizer_path);
  if (!tokenizer) return Loaded::failure("Failed to load tokenizer: " + tokenizer.error());
  return Loaded::success(std::make_unique<SentenceModel>(std::move(module).value(), std::move(tokenizer).value()));
}

void SentenceModel::build_arguments(const TermBank& bank, std::span<const Clause* const> clauses,
                                    const TorchModule& module, TorchArguments& arguments) const {
  // The tensors go to the device the module was loaded on, and the length cap is
  // kSentenceMaxLength.
  arguments.values = sentence_arguments(build_sentence_inputs(tokenizer_, bank, clauses, max_length(), module.device));
}

Result<std::unique_ptr<CachingSelector>> load_sentence_selector(const std::string& model_path,
                                                                const std::string& tokenizer_path, bool use_cuda) {
  // A load failure passes through with its own message; otherwise the model is wrapped in a
  // CachingSelector.
  return caching_selector_over(SentenceModel::load(model_path, tokenizer_path, use_cuda));
}

}  // namespace kestrimund
