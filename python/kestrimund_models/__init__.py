"""Graph scorers for kestrimund's learned clause selection.

Each model takes the four inputs the prover builds for a batch of clauses:

- ``x``: float32 ``[N, 3]``, per node [type code, number of arguments, position]
- ``adj``: sparse COO float32 ``[N, N]``, normalised adjacency with self loops
- ``pool``: sparse COO float32 ``[B, N]``, mean pooling of each clause's nodes
- ``clause_features``: float32 ``[B, 3]``, per clause [normalised age, role, literals]

and returns one score per clause (shape ``[B]``). ``export_torchscript(path)``
writes the TorchScript file that ``run_saturation(encoder=..., scorer=...)``
loads from ``{weights_path}/{encoder}_{scorer}.pt``.

``SentenceScorer`` (module ``sentence``) is the model of the encoder
"sentence": it takes ``(input_ids, attention_mask)``, two int64 ``[B, L]``
tensors of token ids from the tokenizer definition stored beside the model,
and returns one score per row; ``export_sentence`` writes both files.
"""

from .models import (
    GraphScorer,
    GcnScorer,
    GatScorer,
    GraphSageScorer,
    MODEL_CLASSES,
    build_model,
    export_all,
)
from .sentence import SentenceScorer, build_sentence_model, export_sentence, tokenizer_vocab_size

__all__ = [
    "GraphScorer",
    "GcnScorer",
    "GatScorer",
    "GraphSageScorer",
    "MODEL_CLASSES",
    "build_model",
    "export_all",
    "SentenceScorer",
    "build_sentence_model",
    "export_sentence",
    "tokenizer_vocab_size",
]
