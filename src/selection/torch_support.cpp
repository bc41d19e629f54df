/*
 * Holds the libtorch calls behind the TorchScript model scorers. load_torch_module picks a device,
 * loads the module onto it and puts it in evaluation mode, and returns a failed Result for any
 * exception. forward_without_grad runs that module's forward and throws InternalError when the
 * call fails or does not give a tensor. Both paths build their error text with torch_message.
 */
#include "selection/torch_support.h"

#include <torch/csrc/jit/runtime/graph_executor.h>
#include <torch/cuda.h>

#include "fol/internal_error.h"

namespace kestrimund {

std::string torch_message(const std::exception& error) {
  // c10::Error adds a backtrace to what(), so it is dropped here; any other exception keeps its
  // what() text unchanged.
  if (const auto* c10_error = dynamic_cast<const c10::Error*>(&error)) return c10_error->what_without_backtrace();
  return error.what();
}

torch::Device select_model_device(bool use_cuda, const std::function<bool()>& cuda_available) {
  // Because && short-circuits, cuda_available is never called when use_cuda is false.
  if (use_cuda && cuda_available()) return torch::Device(torch::kCUDA, 0);
  return torch::Device(torch::kCPU);
}

Result<std::unique_ptr<TorchModule>> load_torch_module(const std::string& path, bool use_cuda) {
  using Loaded = Result<std::unique_ptr<TorchModule>>;
  try {
    // The device is chosen inside the try, so an exception from the CUDA query also becomes a
    // failed Result rather than escaping.
    const torch::Device device = select_model_device(use_cuda, [] { return torch::cuda::is_available(); });
    torch::jit::Module module = torch::jit::load(path, device);
    module.eval();
    return Loaded::success(std::make_unique<TorchModule>(TorchModule{device, std::move(module)}));
  } catch (const std::exception& error) {
    return Loaded::failure(torch_message(error));
  }
}

torch::Tensor forward_without_grad(torch::jit::Module& module, std::vector<torch::jit::IValue> arguments,
                                   std::string_view failure) {
  torch::jit::IValue output;
  try {
    torch::NoGradGuard no_grad;  // restores the previous mode when it goes
    torch::jit::GraphOptimizerEnabledGuard no_optimizer(false);  // thread-local, restored likewise
    output = module.forward(std::move(arguments));
  } catch (const std::exception& error) {
    // The caller's `failure` text comes first, so the message names the scorer step before
    // libtorch's reason.
    throw InternalError(std::string(failure) + ": " + torch_message(error));
  }
  if (!output.isTensor()) throw InternalError(std::string(failure) + ": the module did not return a tensor");
  return output.toTensor();
}

}  // namespace kestrimund
