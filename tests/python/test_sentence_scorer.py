"""The supplied sentence scorer (pure PyTorch): shapes, padding, export."""

import os
import pathlib
import sys

import pytest

torch = pytest.importorskip("torch")

REPO = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "python"))

from kestrimund_models import SentenceScorer, export_sentence, tokenizer_vocab_size  # noqa: E402

SHARED_TOKENIZERS = REPO.parent / "shared" / "tokenizers"


def small_model(seed=0):
    torch.manual_seed(seed)
    model = SentenceScorer(vocab_size=50, hidden=16, num_layers=2, heads=2)
    model.eval()
    return model


def test_scores_do_not_depend_on_padding_or_batch_companions():
    model = small_model()
    ids = torch.tensor([[2, 7, 9, 3, 0, 0], [2, 5, 6, 11, 12, 3]])
    mask = (ids != 0).long()
    with torch.no_grad():
        batch = model(ids, mask)
        alone = model(ids[:1, :4], mask[:1, :4])
    assert batch.shape == (2,)
    assert torch.allclose(batch[0], alone[0], atol=1e-5)


def test_empty_rows_and_zero_width_batches_give_finite_scores():
    model = small_model()
    ids = torch.tensor([[2, 7, 3], [0, 0, 0]])
    with torch.no_grad():
        scores = model(ids, (ids != 0).long())
        empty = model(torch.zeros(3, 0, dtype=torch.long), torch.zeros(3, 0, dtype=torch.long))
    assert torch.isfinite(scores).all()
    assert empty.shape == (3,) and torch.isfinite(empty).all()


def test_ids_past_the_vocabulary_still_score():
    model = small_model()
    ids = torch.tensor([[2, 49, 50, 1000000]])
    with torch.no_grad():
        assert torch.isfinite(model(ids, torch.ones_like(ids))).all()


@pytest.mark.parametrize(
    "name, size",
    [("bert-base-uncased", 30522), ("roberta-base", 50265), ("t5-small", 32100)],
)
def test_vocabulary_size_covers_model_and_added_tokens(name, size):
    path = SHARED_TOKENIZERS / name / "tokenizer.json"
    if not path.exists():
        pytest.skip("shared tokenizer definitions not available")
    assert tokenizer_vocab_size(str(path)) == size


def test_export_writes_model_and_tokenizer_where_the_prover_reads_them(tmp_path):
    path = SHARED_TOKENIZERS / "bert-base-uncased" / "tokenizer.json"
    if not path.exists():
        pytest.skip("shared tokenizer definitions not available")
    model_path = export_sentence(str(tmp_path), str(path), scorer="tiny", seed=3)
    assert model_path == os.path.join(str(tmp_path), "sentence_tiny.pt")
    copied = tmp_path / "sentence_tiny_tokenizer" / "tokenizer.json"
    assert copied.read_bytes() == path.read_bytes()
    loaded = torch.jit.load(model_path)
    ids = torch.tensor([[101, 1052, 1006, 1037, 1007, 102], [101, 100, 102, 0, 0, 0]])
    mask = (ids != 0).long()
    with torch.no_grad():
        scripted = loaded(ids, mask)
    assert scripted.shape == (2,) and torch.isfinite(scripted).all()
