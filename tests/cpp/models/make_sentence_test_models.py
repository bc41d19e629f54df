"""Writes the TorchScript files the C++ sentence model tests load: the
supplied sentence scorer with its tokenizer, plus probe modules with known
behaviour.

usage: make_sentence_test_models.py DIRECTORY TOKENIZER_JSON
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "python"))

import torch  # noqa: E402
from torch import Tensor, nn  # noqa: E402

from kestrimund_models import export_sentence  # noqa: E402


class Echo(nn.Module):
    """Answers per-row id sums, then per-row mask sums, then the row length;
    raises unless both inputs are int64 matrices."""

    def forward(self, input_ids: Tensor, attention_mask: Tensor) -> Tensor:
        if input_ids.dtype != torch.int64 or attention_mask.dtype != torch.int64:
            raise RuntimeError("inputs must be int64")
        if input_ids.dim() != 2 or input_ids.size() != attention_mask.size():
            raise RuntimeError("inputs must be matrices of one shape")
        width = torch.full([1], float(input_ids.size(1)))
        return torch.cat([input_ids.sum(1).float(), attention_mask.sum(1).float(), width])


class GradProbe(nn.Module):
    """Scores each row 1.0 when gradients are being recorded, else 0.0."""

    def forward(self, input_ids: Tensor, attention_mask: Tensor) -> Tensor:
        flag = 1.0 if torch.is_grad_enabled() else 0.0
        return torch.full([input_ids.size(0)], flag)


class Failing(nn.Module):
    def forward(self, input_ids: Tensor, attention_mask: Tensor) -> Tensor:
        if input_ids.size(0) > 0:
            raise RuntimeError("probe failure")
        return input_ids


class NotATensor(nn.Module):
    def forward(self, input_ids: Tensor, attention_mask: Tensor) -> int:
        return 3


def main() -> None:
    directory, tokenizer_json = sys.argv[1], sys.argv[2]
    os.makedirs(directory, exist_ok=True)
    export_sentence(directory, tokenizer_json, scorer="mlp", seed=0)
    probes = {"echo": Echo(), "grad_probe": GradProbe(), "failing": Failing(), "not_a_tensor": NotATensor()}
    for name, module in probes.items():
        torch.jit.script(module).save(os.path.join(directory, f"{name}.pt"))
    with open(os.path.join(directory, "garbage.pt"), "wb") as handle:
        handle.write(b"this is not a TorchScript archive")


if __name__ == "__main__":
    main()
