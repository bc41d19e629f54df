"""Runs with the supplied TorchScript models, exported at test time into a
temporary weights directory with Debian's /usr/bin/python3 and its torch."""
import json
import os
import shutil
import subprocess

import pytest

from conftest import BUILD_DIR, REPO, SIMPLE_PROOF, loaded

SYSTEM_PYTHON = "/usr/bin/python3"
SHARED_TOKENIZER = REPO.parent / "shared" / "tokenizers" / "bert-base-uncased" / "tokenizer.json"
GRAPH_ENCODERS = ["gcn", "gat", "graphsage"]
SEED = 0


def built_with_models():
    cache = BUILD_DIR / "CMakeCache.txt"
    return cache.exists() and "KESTRIMUND_TORCH:BOOL=ON" in cache.read_text(encoding="utf-8")


needs_models = pytest.mark.skipif(not built_with_models(), reason="module built without the model scorers")


def system_python_has_torch():
    if not os.path.exists(SYSTEM_PYTHON):
        return False
    return subprocess.run([SYSTEM_PYTHON, "-c", "import torch"], capture_output=True).returncode == 0


def run_system_python(*args):
    environment = dict(os.environ, PYTHONPATH=str(REPO / "python"))
    result = subprocess.run([SYSTEM_PYTHON, *args], capture_output=True, text=True, env=environment, timeout=600)
    assert result.returncode == 0, result.stderr


# Models whose forward pass fails on every call.
BROKEN_MODELS = """
import sys
import torch
from torch import Tensor


class BrokenGraphModel(torch.nn.Module):
    def forward(self, x: Tensor, adj: Tensor, pool: Tensor, clause_features: Tensor) -> Tensor:
        if clause_features.size(0) >= 0:
            raise RuntimeError("broken graph model")
        return clause_features.sum(1)


class BrokenSentenceModel(torch.nn.Module):
    def forward(self, input_ids: Tensor, attention_mask: Tensor) -> Tensor:
        if input_ids.size(0) >= 0:
            raise RuntimeError("broken sentence model")
        return attention_mask.sum(1).float()


torch.jit.script(BrokenGraphModel()).save(sys.argv[1])
torch.jit.script(BrokenSentenceModel()).save(sys.argv[2])
"""


@pytest.fixture(scope="session")
def weights(tmp_path_factory):
    """gcn_mlp.pt, gat_mlp.pt, graphsage_mlp.pt, sentence_mlp.pt with its
    tokenizer (when the shared tokenizers are present), and gcn_broken.pt,
    sentence_broken.pt (with a tokenizer too)."""
    if not built_with_models():
        pytest.skip("module built without the model scorers")
    if not system_python_has_torch():
        pytest.skip(f"{SYSTEM_PYTHON} cannot import torch")
    directory = tmp_path_factory.mktemp("weights")
    tokenizer = ["--tokenizer", str(SHARED_TOKENIZER)] if SHARED_TOKENIZER.exists() else []
    run_system_python("-m", "kestrimund_models", str(directory), "--seed", str(SEED), *tokenizer)
    # TorchScript compiles from source files, so the script goes into one.
    script = directory / "broken_models.py"
    script.write_text(BROKEN_MODELS, encoding="utf-8")
    run_system_python(str(script), str(directory / "gcn_broken.pt"), str(directory / "sentence_broken.pt"))
    if SHARED_TOKENIZER.exists():
        (directory / "sentence_broken_tokenizer").mkdir()
        shutil.copyfile(SHARED_TOKENIZER, directory / "sentence_broken_tokenizer" / "tokenizer.json")
    return directory


def needs_tokenizer(encoder):
    if encoder == "sentence" and not SHARED_TOKENIZER.exists():
        pytest.skip("shared tokenizer definitions are absent")


# A chain p0 -> p1 -> ... -> p5 with a few clauses that lead nowhere: a
# proof takes several selections, whatever the model scores.
CHAIN = "\n".join(
    ["cnf(start, axiom, p0)."]
    + [f"cnf(step{i}, axiom, ~p{i} | p{i + 1})." for i in range(5)]
    + [f"cnf(side{i}, axiom, ~r{i} | p{i})." for i in range(3)]
    + ["cnf(goal, negated_conjecture, ~p5)."]
) + "\n"


def snapshot(store):
    return (
        [store.clause_to_string(i) for i in store.all_clause_ids()],
        store.num_unprocessed(),
        store.num_processed(),
        [(s.clause_id, s.clause_string, s.parent_ids, s.rule_name) for s in store.get_all_steps()],
    )


@pytest.mark.parametrize("encoder", GRAPH_ENCODERS + ["sentence"])
@pytest.mark.parametrize("use_cuda", [False, None])
def test_supplied_model_finds_the_proof(kestrimund, weights, encoder, use_cuda):
    needs_tokenizer(encoder)
    store = loaded(kestrimund, CHAIN)
    proof_found, status, profile, trace = store.run_saturation(
        encoder=encoder, scorer="mlp", weights_path=str(weights), use_cuda=use_cuda, enable_profiling=True,
        age_weight_ratio=-5.0)  # ignored with an encoder
    assert (proof_found, status) == (True, "proof")
    assert store.get_all_steps()[-1].clause_string == "⊥"
    statistics = json.loads(profile)
    assert statistics["selector_name"] == "caching_selector"
    iterations = statistics["iterations"]
    assert iterations >= 5
    # Every queued clause is embedded once, and every later selection hits the cache.
    assert statistics["selector_cache_misses"] >= 10
    assert statistics["selector_cache_hits"] > 0
    assert len(json.loads(trace)["iterations"]) == iterations + 1


@pytest.mark.parametrize("encoder", GRAPH_ENCODERS + ["sentence"])
def test_runs_are_reproducible(kestrimund, weights, encoder):
    needs_tokenizer(encoder)
    outcomes = []
    for _ in range(2):
        store = loaded(kestrimund, CHAIN)
        outcome = store.run_saturation(encoder=encoder, scorer="mlp", weights_path=str(weights), use_cuda=False)
        outcomes.append((outcome, snapshot(store)))
    assert outcomes[0] == outcomes[1]


@pytest.mark.parametrize("encoder", ["gat", "graphsage"])
def test_graph_encoders_differ_only_in_the_file(kestrimund, weights, tmp_path, encoder):
    shutil.copyfile(weights / "gcn_mlp.pt", tmp_path / f"{encoder}_copy.pt")
    runs = []
    for name, directory in [("gcn", weights), (encoder, tmp_path)]:
        store = loaded(kestrimund, CHAIN)
        scorer = "mlp" if name == "gcn" else "copy"
        runs.append(store.run_saturation(encoder=name, scorer=scorer, weights_path=str(directory), use_cuda=False))
    assert runs[0] == runs[1]


@pytest.mark.parametrize("encoder", GRAPH_ENCODERS + ["sentence"])
def test_missing_model_file(kestrimund, tmp_path, encoder):
    store = loaded(kestrimund, SIMPLE_PROOF)
    before = snapshot(store)
    with pytest.raises(ValueError) as raised:
        store.run_saturation(encoder=encoder, scorer="mlp", weights_path=str(tmp_path))
    path = tmp_path / f"{encoder}_mlp.pt"
    assert str(raised.value) == f"Model not found at {path}. Export with model.export_torchscript(path)"
    assert snapshot(store) == before


def write_garbage(path):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(b"not a TorchScript archive\n")


@needs_models
@pytest.mark.parametrize(
    "encoder,prepare,prefix",
    [
        ("gcn", lambda d: write_garbage(d / "gcn_mlp.pt"), "Failed to load model: Failed to load TorchScript GCN model: "),
        ("gat", lambda d: write_garbage(d / "gat_mlp.pt"), "Failed to load model: Failed to load TorchScript GCN model: "),
        ("graphsage", lambda d: (d / "graphsage_mlp.pt").mkdir(),
         "Failed to load model: Failed to load TorchScript GCN model: "),
        ("sentence", lambda d: write_garbage(d / "sentence_mlp.pt"),
         "Failed to load model: Failed to load TorchScript model: "),
    ],
    ids=["gcn-garbage", "gat-garbage", "graphsage-directory", "sentence-garbage"],
)
def test_model_that_cannot_be_loaded(kestrimund, tmp_path, encoder, prepare, prefix):
    prepare(tmp_path)
    store = loaded(kestrimund, SIMPLE_PROOF)
    before = snapshot(store)
    with pytest.raises(ValueError) as raised:
        store.run_saturation(encoder=encoder, scorer="mlp", weights_path=str(tmp_path), use_cuda=False)
    assert str(raised.value).startswith(prefix) and len(str(raised.value)) > len(prefix)
    assert snapshot(store) == before


@pytest.mark.parametrize(
    "prepare",
    [
        lambda d: None,
        lambda d: write_garbage(d / "sentence_mlp_tokenizer" / "tokenizer.json"),
        lambda d: (d / "sentence_mlp_tokenizer" / "tokenizer.json").mkdir(parents=True),
    ],
    ids=["missing", "garbage", "directory"],
)
def test_sentence_model_without_a_usable_tokenizer(kestrimund, weights, tmp_path, prepare):
    needs_tokenizer("sentence")
    shutil.copyfile(weights / "sentence_mlp.pt", tmp_path / "sentence_mlp.pt")
    prepare(tmp_path)
    store = loaded(kestrimund, SIMPLE_PROOF)
    before = snapshot(store)
    with pytest.raises(ValueError) as raised:
        store.run_saturation(encoder="sentence", scorer="mlp", weights_path=str(tmp_path), use_cuda=False)
    assert str(raised.value).startswith("Failed to load model: Failed to load tokenizer: ")
    assert snapshot(store) == before


@pytest.mark.parametrize("encoder", ["gcn", "sentence"])
def test_failing_forward_pass_leaves_the_store_unchanged(kestrimund, weights, encoder):
    needs_tokenizer(encoder)
    store = loaded(kestrimund, CHAIN)
    store.process_clause(0)  # a processed set and a shorter queue that the failed run must keep
    before = snapshot(store)
    with pytest.raises(ValueError) as raised:
        store.run_saturation(encoder=encoder, scorer="broken", weights_path=str(weights), use_cuda=False)
    assert str(raised.value) == "Saturation thread panicked (possible stack overflow)"
    assert snapshot(store) == before
    # The store still works: a later run proceeds from it.
    assert store.run_saturation()[:2] == (True, "proof")


def test_bad_timeout_is_checked_after_loading(kestrimund, weights):
    store = loaded(kestrimund, SIMPLE_PROOF)
    with pytest.raises(BaseException) as raised:
        store.run_saturation(encoder="gcn", scorer="mlp", weights_path=str(weights), timeout=-1.0)
    assert not isinstance(raised.value, Exception)
    assert raised.value.args == ("cannot convert float seconds to Duration: value is negative",)
    assert store.num_unprocessed() == 3 and store.get_all_steps() == []


@pytest.mark.skipif(built_with_models(), reason="module built with the model scorers")
@pytest.mark.parametrize("encoder", GRAPH_ENCODERS + ["sentence"])
def test_build_without_models_says_so(kestrimund, tmp_path, encoder):
    write_garbage(tmp_path / f"{encoder}_mlp.pt")
    store = loaded(kestrimund, SIMPLE_PROOF)
    with pytest.raises(ValueError) as raised:
        store.run_saturation(encoder=encoder, scorer="mlp", weights_path=str(tmp_path))
    assert str(raised.value) == (
        "Failed to load model: learned clause selection is not available in this build "
        "(the module was built without libtorch, KESTRIMUND_TORCH=OFF)"
    )
