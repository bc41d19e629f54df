"""Sentence scorer for kestrimund's learned clause selection (PyTorch only).

The prover writes each queued clause in its clause text form, encodes the
texts with the tokenizer definition that sits beside the model file and
calls the model with two int64 tensors of shape ``[B, L]`` (L at most 128):

- ``input_ids``: token ids, rows padded with 0
- ``attention_mask``: 1 for real tokens, 0 for padding

The model returns one score per row (shape ``[B]``).
``export_torchscript(path)`` writes the TorchScript file that
``run_saturation(encoder="sentence", scorer=...)`` loads from
``{weights_path}/sentence_{scorer}.pt``; the tokenizer is read from
``{weights_path}/sentence_{scorer}_tokenizer/tokenizer.json``
(``export_sentence`` writes both).
"""

import json
import os
import shutil
from typing import Optional

import torch
from torch import Tensor, nn

from .torchscript import save_torchscript

MAX_LENGTH = 128  # the prover never sends longer rows


def tokenizer_vocab_size(tokenizer_json: str) -> int:
    """One past the largest id in a tokenizer.json (model vocabulary and added tokens)."""
    with open(tokenizer_json, encoding="utf-8") as handle:
        definition = json.load(handle)
    largest = -1
    vocab = definition.get("model", {}).get("vocab", {})
    if isinstance(vocab, dict):  # WordPiece and BPE: token -> id
        largest = max(vocab.values(), default=-1)
    elif isinstance(vocab, list):  # Unigram: [token, score] in id order
        largest = len(vocab) - 1
    for token in definition.get("added_tokens") or []:
        largest = max(largest, int(token["id"]))
    return largest + 1


class SentenceScorer(nn.Module):
    """Token and position embeddings, optional transformer encoder layers,
    mean pooling over the attention mask and an MLP scorer head."""

    encoder_name = "sentence"

    def __init__(self, vocab_size: int, hidden: int = 32, num_layers: int = 2, heads: int = 4):
        super().__init__()
        if vocab_size < 1:
            raise ValueError("vocab_size must be positive")
        self.vocab_size = vocab_size
        self.last_position = MAX_LENGTH - 1
        self.token_embedding = nn.Embedding(vocab_size, hidden)
        self.position_embedding = nn.Embedding(MAX_LENGTH, hidden)
        self.layers = nn.ModuleList(
            [
                nn.TransformerEncoderLayer(hidden, heads, dim_feedforward=2 * hidden, dropout=0.0, batch_first=True)
                for _ in range(num_layers)
            ]
        )
        self.scorer = nn.Sequential(nn.Linear(hidden, hidden), nn.ReLU(), nn.Linear(hidden, 1))

    def forward(self, input_ids: Tensor, attention_mask: Tensor) -> Tensor:
        length = input_ids.size(1)
        # Ids past the vocabulary wrap around, so a model sized for one
        # tokenizer still runs (untrained) with a larger one.
        ids = torch.remainder(input_ids, self.vocab_size)
        positions = torch.arange(length, device=input_ids.device).clamp_max(self.last_position)
        h = self.token_embedding(ids) + self.position_embedding(positions).unsqueeze(0)
        mask = attention_mask.to(h.dtype)
        if length > 0:
            padding = attention_mask == 0
            # A row without any real token would attend to nothing and turn
            # NaN; let it attend to its padding instead (pooling ignores it).
            empty_rows = padding.all(dim=1, keepdim=True)
            padding = padding & ~empty_rows
            for layer in self.layers:
                h = layer(h, src_key_padding_mask=padding)
        pooled = (h * mask.unsqueeze(2)).sum(dim=1) / mask.sum(dim=1, keepdim=True).clamp_min(1.0)
        return self.scorer(pooled).squeeze(1)

    def export_torchscript(self, path: str) -> str:
        """Writes this model as a TorchScript file that the prover loads; returns the path."""
        return save_torchscript(self, path)


def build_sentence_model(tokenizer_json: str, seed: int = 0, hidden: int = 32, num_layers: int = 2) -> SentenceScorer:
    """A freshly initialised sentence scorer sized for the tokenizer's vocabulary."""
    torch.manual_seed(seed)
    return SentenceScorer(tokenizer_vocab_size(tokenizer_json), hidden=hidden, num_layers=num_layers)


def export_sentence(
    directory: str,
    tokenizer_json: str,
    scorer: str = "mlp",
    seed: int = 0,
    model: Optional[SentenceScorer] = None,
) -> str:
    """Writes {directory}/sentence_{scorer}.pt and a copy of the tokenizer
    definition as {directory}/sentence_{scorer}_tokenizer/tokenizer.json;
    returns the model path."""
    name = f"sentence_{scorer}"
    if model is None:
        model = build_sentence_model(tokenizer_json, seed=seed)
    tokenizer_directory = os.path.join(directory, f"{name}_tokenizer")
    os.makedirs(tokenizer_directory, exist_ok=True)
    shutil.copyfile(tokenizer_json, os.path.join(tokenizer_directory, "tokenizer.json"))
    return model.export_torchscript(os.path.join(directory, f"{name}.pt"))
