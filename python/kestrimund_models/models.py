"""GCN, GAT-style and GraphSAGE-style clause scorers (PyTorch only)."""

import os
from typing import Dict, List, Optional, Type

import torch
from torch import Tensor, nn

from .sentence import export_sentence
from .torchscript import save_torchscript

NODE_TYPE_COUNT = 6  # clause root, literal, predicate, function, variable, constant


class NodeEncoder(nn.Module):
    """Embeds a node row [type code, number of arguments, position]."""

    def __init__(self, hidden: int):
        super().__init__()
        self.type_embedding = nn.Embedding(NODE_TYPE_COUNT, hidden)
        self.numeric = nn.Linear(2, hidden)
        self.last_type = NODE_TYPE_COUNT - 1

    def forward(self, x: Tensor) -> Tensor:
        types = x[:, 0].long().clamp(0, self.last_type)
        return self.type_embedding(types) + self.numeric(x[:, 1:3])


class GcnLayer(nn.Module):
    """h' = relu(A_hat h W): A_hat is the prover's normalised adjacency."""

    def __init__(self, hidden: int):
        super().__init__()
        self.linear = nn.Linear(hidden, hidden)

    def forward(self, h: Tensor, adj: Tensor) -> Tensor:
        return torch.relu(torch.sparse.mm(adj, self.linear(h)))


class GatLayer(nn.Module):
    """Single-head graph attention restricted to the entries of adj."""

    def __init__(self, hidden: int):
        super().__init__()
        self.linear = nn.Linear(hidden, hidden, bias=False)
        self.attend_source = nn.Parameter(torch.empty(hidden))
        self.attend_target = nn.Parameter(torch.empty(hidden))
        nn.init.normal_(self.attend_source, std=0.1)
        nn.init.normal_(self.attend_target, std=0.1)

    def forward(self, h: Tensor, adj: Tensor) -> Tensor:
        indices = adj.coalesce().indices()
        rows = indices[0]
        cols = indices[1]
        wh = self.linear(h)
        logits = torch.nn.functional.leaky_relu(
            (wh[rows] * self.attend_source).sum(-1) + (wh[cols] * self.attend_target).sum(-1), 0.2
        )
        # Softmax over each row's entries. Shifting every logit by one common
        # maximum keeps exp finite and leaves each row's softmax unchanged.
        weights = torch.exp(logits - logits.max())
        denominator = torch.zeros(h.size(0), dtype=logits.dtype, device=logits.device).index_add(0, rows, weights)
        alpha = weights / denominator[rows].clamp_min(1e-12)
        out = torch.zeros_like(wh).index_add(0, rows, alpha.unsqueeze(1) * wh[cols])
        return torch.nn.functional.elu(out)


class SageLayer(nn.Module):
    """GraphSAGE mean aggregator: h' = relu(W_self h + W_neigh mean(neighbours))."""

    def __init__(self, hidden: int):
        super().__init__()
        self.self_linear = nn.Linear(hidden, hidden)
        self.neighbour_linear = nn.Linear(hidden, hidden, bias=False)

    def forward(self, h: Tensor, adj: Tensor) -> Tensor:
        indices = adj.coalesce().indices()
        rows = indices[0]
        cols = indices[1]
        keep = rows != cols  # adj carries self loops; the mean is over neighbours only
        rows = rows[keep]
        cols = cols[keep]
        total = torch.zeros_like(h).index_add(0, rows, h[cols])
        count = torch.zeros(h.size(0), dtype=h.dtype, device=h.device).index_add(
            0, rows, torch.ones_like(rows, dtype=h.dtype)
        )
        mean = total / count.clamp_min(1.0).unsqueeze(1)
        return torch.relu(self.self_linear(h) + self.neighbour_linear(mean))


class GraphScorer(nn.Module):
    """Node encoder, message-passing layers, mean pooling, MLP over [pooled, clause features]."""

    encoder_name = "graph"

    def __init__(self, layers: nn.ModuleList, hidden: int):
        super().__init__()
        self.node_encoder = NodeEncoder(hidden)
        self.layers = layers
        self.scorer = nn.Sequential(
            nn.Linear(hidden + 3, hidden),
            nn.ReLU(),
            nn.Linear(hidden, 1),
        )

    def forward(self, x: Tensor, adj: Tensor, pool: Tensor, clause_features: Tensor) -> Tensor:
        h = self.node_encoder(x)
        for layer in self.layers:
            h = layer(h, adj)
        pooled = torch.sparse.mm(pool, h)
        return self.scorer(torch.cat([pooled, clause_features], dim=1)).squeeze(1)

    def export_torchscript(self, path: str) -> str:
        """Writes this model as a TorchScript file that the prover loads; returns the path."""
        return save_torchscript(self, path)


class GcnScorer(GraphScorer):
    encoder_name = "gcn"

    def __init__(self, hidden: int = 32, num_layers: int = 2):
        super().__init__(nn.ModuleList([GcnLayer(hidden) for _ in range(num_layers)]), hidden)


class GatScorer(GraphScorer):
    encoder_name = "gat"

    def __init__(self, hidden: int = 32, num_layers: int = 2):
        super().__init__(nn.ModuleList([GatLayer(hidden) for _ in range(num_layers)]), hidden)


class GraphSageScorer(GraphScorer):
    encoder_name = "graphsage"

    def __init__(self, hidden: int = 32, num_layers: int = 2):
        super().__init__(nn.ModuleList([SageLayer(hidden) for _ in range(num_layers)]), hidden)


MODEL_CLASSES: Dict[str, Type[GraphScorer]] = {
    "gcn": GcnScorer,
    "gat": GatScorer,
    "graphsage": GraphSageScorer,
}


def build_model(encoder: str, seed: int = 0, hidden: int = 32) -> GraphScorer:
    """A freshly initialised model of the given encoder, reproducible for a seed."""
    if encoder not in MODEL_CLASSES:
        raise ValueError(f"unknown encoder {encoder!r}; expected one of {sorted(MODEL_CLASSES)}")
    torch.manual_seed(seed)
    return MODEL_CLASSES[encoder](hidden=hidden)


def export_all(directory: str, scorer: str = "mlp", seed: int = 0, tokenizer_json: Optional[str] = None) -> List[str]:
    """Exports the three graph scorers as {directory}/{encoder}_{scorer}.pt and,
    given a tokenizer definition, the sentence scorer as
    {directory}/sentence_{scorer}.pt with its tokenizer beside it; returns the
    model paths."""
    paths = []
    for encoder in MODEL_CLASSES:
        path = os.path.join(directory, f"{encoder}_{scorer}.pt")
        build_model(encoder, seed=seed).export_torchscript(path)
        paths.append(path)
    if tokenizer_json is not None:
        paths.append(export_sentence(directory, tokenizer_json, scorer=scorer, seed=seed))
    return paths
