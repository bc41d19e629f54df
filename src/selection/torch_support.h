#pragma once

// What the TorchScript model scorers share below their common base: the
// loaded module with its device, device choice, error texts and the forward
// call with gradient recording off. Includes libtorch: only the model
// scorers' own sources, their tests and benchmarks may include this header.

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <torch/script.h>

#include "fol/result.h"

namespace kestrimund {

// A TorchScript module in evaluation mode and the device it was loaded onto.
struct TorchModule {
  torch::Device device;
  torch::jit::Module module;
};

// The arguments of one forward call, in the order the module takes them.
struct TorchArguments {
  std::vector<torch::jit::IValue> values;
};

// The forward arguments holding `tensors`, in order.
template <typename... Tensors>
std::vector<torch::jit::IValue> forward_arguments(Tensors&&... tensors) {
  std::vector<torch::jit::IValue> arguments;
  arguments.reserve(sizeof...(tensors));
  (arguments.emplace_back(std::forward<Tensors>(tensors)), ...);
  return arguments;
}

// libtorch's message without its backtrace.
std::string torch_message(const std::exception& error);

// CUDA device 0 when asked for and available, else the CPU; CUDA is not
// asked about at all when `use_cuda` is false.
torch::Device select_model_device(bool use_cuda, const std::function<bool()>& cuda_available);

// Loads the module at `path` onto the device select_model_device chooses
// (asking libtorch whether CUDA is available) and puts it in evaluation
// mode. The error is libtorch's message.
Result<std::unique_ptr<TorchModule>> load_torch_module(const std::string& path, bool use_cuda);

// Runs `forward` with gradient recording and TorchScript's graph optimiser
// off on this thread (both modes come back afterwards) and answers its
// tensor; a failure or a result that is no tensor throws InternalError with
// `failure` and the reason. The optimiser profiles the first calls and then
// compiles a plan per input shape, which costs more than a whole run's
// early calls and saves nothing on these small CPU models; their outputs
// are the same either way.
torch::Tensor forward_without_grad(torch::jit::Module& module, std::vector<torch::jit::IValue> arguments,
                                   std::string_view failure);

}  // namespace kestrimund
