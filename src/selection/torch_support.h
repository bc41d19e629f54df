#pragma once

// What the TorchScript model scorers share: device choice, error texts and
// the forward call with gradient recording off. Includes libtorch: only the
// model scorers' own sources may include this header.

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <torch/script.h>

namespace kestrimund {

// libtorch's message without its backtrace.
std::string torch_message(const std::exception& error);

// CUDA device 0 when asked for and available, else the CPU; CUDA is not
// asked about at all when `use_cuda` is false.
torch::Device select_model_device(bool use_cuda, const std::function<bool()>& cuda_available);

// Runs `forward` with gradient recording off (the previous mode comes back
// afterwards) and answers its tensor; a failure or a result that is no
// tensor throws InternalError with `failure` and the reason.
torch::Tensor forward_without_grad(torch::jit::Module& module, std::vector<torch::jit::IValue> arguments,
                                   std::string_view failure);

}  // namespace kestrimund
