"""Writing a scorer as the TorchScript file the prover loads (PyTorch only)."""

import os

import torch
from torch import nn


def save_torchscript(module: nn.Module, path: str) -> str:
    """Scripts `module` in evaluation mode and saves it to `path` (directories
    made as needed); the module's training mode is left as it was."""
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    was_training = module.training
    module.eval()
    try:
        torch.jit.script(module).save(path)
    finally:
        module.train(was_training)
    return path
