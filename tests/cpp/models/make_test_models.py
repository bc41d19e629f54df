"""Writes the TorchScript files the C++ model tests load: the three supplied
scorers plus small probe modules with known behaviour."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "python"))

import torch  # noqa: E402
from torch import Tensor, nn  # noqa: E402

from kestrimund_models import export_all  # noqa: E402


class GradProbe(nn.Module):
    """Scores each clause 1.0 when gradients are being recorded, else 0.0."""

    def forward(self, x: Tensor, adj: Tensor, pool: Tensor, clause_features: Tensor) -> Tensor:
        flag = 1.0 if torch.is_grad_enabled() else 0.0
        return torch.full([clause_features.size(0), 1], flag)


class PooledTypes(nn.Module):
    """Scores each clause by the mean node type code plus 10 * its literal count."""

    def forward(self, x: Tensor, adj: Tensor, pool: Tensor, clause_features: Tensor) -> Tensor:
        return torch.sparse.mm(pool, x[:, 0:1]).squeeze(1) + 10.0 * clause_features[:, 2]


class TwiceAsMany(nn.Module):
    def forward(self, x: Tensor, adj: Tensor, pool: Tensor, clause_features: Tensor) -> Tensor:
        return torch.cat([clause_features[:, 2], -clause_features[:, 2]])


class Failing(nn.Module):
    def forward(self, x: Tensor, adj: Tensor, pool: Tensor, clause_features: Tensor) -> Tensor:
        if x.size(0) > 0:
            raise RuntimeError("probe failure")
        return x


class NotATensor(nn.Module):
    def forward(self, x: Tensor, adj: Tensor, pool: Tensor, clause_features: Tensor) -> int:
        return 3


def main() -> None:
    directory = sys.argv[1]
    os.makedirs(directory, exist_ok=True)
    export_all(directory, scorer="mlp", seed=0)
    probes = {
        "grad_probe": GradProbe(),
        "pooled_types": PooledTypes(),
        "twice_as_many": TwiceAsMany(),
        "failing": Failing(),
        "not_a_tensor": NotATensor(),
    }
    for name, module in probes.items():
        torch.jit.script(module).save(os.path.join(directory, f"{name}.pt"))
    with open(os.path.join(directory, "garbage.pt"), "wb") as handle:
        handle.write(b"this is not a TorchScript archive")


if __name__ == "__main__":
    main()
