import json

import pytest

from conftest import GROUP, INFINITE, SATURATES, SIMPLE_PROOF, loaded


def test_default_run_finds_a_proof(kestrimund):
    store = loaded(kestrimund, SIMPLE_PROOF)
    proof_found, status, profile, trace = store.run_saturation()
    assert (proof_found, status, profile) == (True, "proof", None)
    json.loads(trace)
    assert store.num_unprocessed() == 0
    steps = store.get_all_steps()
    ids = [s.clause_id for s in steps]
    assert ids == sorted(ids) and steps[-1].clause_string == "⊥"
    assert [s.rule_name for s in steps[:3]] == ["Input"] * 3
    assert steps[-1].rule_name == "Resolution" and len(steps[-1].parent_ids) == 2
    assert store.num_processed() == len(steps)
    assert store.proof_clause_ids() == ids


def test_group_theory_problem(kestrimund):
    store = loaded(kestrimund, GROUP)
    proof_found, status, profile, _ = store.run_saturation(timeout=60.0, enable_profiling=True)
    assert (proof_found, status) == (True, "proof")
    assert json.loads(profile)["iterations"] > 0
    rules = {s.rule_name for s in store.get_proof_trace()}
    assert "Superposition" in rules and "Input" in rules


@pytest.mark.parametrize(
    "text,kwargs,expected",
    [
        (SATURATES, {}, (False, "saturated")),
        (INFINITE, {"max_iterations": 5}, (False, "resource_limit")),
        (INFINITE, {"max_clause_memory_mb": 0}, (False, "resource_limit")),
        (INFINITE, {"timeout": 0.0, "max_iterations": 0}, (False, "resource_limit")),
        (SIMPLE_PROOF, {"literal_selection": 21, "age_weight_ratio": 7.5}, (True, "proof")),
        (SIMPLE_PROOF, {"literal_selection": 23, "age_weight_ratio": -3}, (True, "proof")),
        (SIMPLE_PROOF, {"age_weight_ratio": float("nan")}, (True, "proof")),
        (SIMPLE_PROOF, {"scorer": "mlp", "weights_path": "/nowhere", "use_cuda": False}, (True, "proof")),
    ],
)
def test_run_outcomes(kestrimund, text, kwargs, expected):
    store = loaded(kestrimund, text)
    proof_found, status, profile, trace = store.run_saturation(**kwargs)
    assert (proof_found, status) == expected
    assert profile is None
    json.loads(trace)
    if not proof_found:
        # Every clause of the run has its step and counts as processed.
        assert [s.clause_id for s in store.get_all_steps()] == store.all_clause_ids()
        assert store.num_processed() == store.num_clauses()
    assert store.num_unprocessed() == 0


def test_iteration_limit_bounds_the_run(kestrimund):
    small = loaded(kestrimund, INFINITE)
    small.run_saturation(max_iterations=3)
    large = loaded(kestrimund, INFINITE)
    large.run_saturation(max_iterations=30)
    assert small.num_clauses() < large.num_clauses()


def test_profiling_gives_json(kestrimund):
    store = loaded(kestrimund, SIMPLE_PROOF)
    _, _, profile, _ = store.run_saturation(enable_profiling=True)
    assert isinstance(json.loads(profile), dict)


@pytest.mark.parametrize(
    "kwargs,message",
    [
        ({"encoder": "gcn"}, "scorer required when encoder is set"),
        ({"encoder": "nothing"}, "scorer required when encoder is set"),
        ({"encoder": "GCN", "scorer": "mlp"},
         "Unknown encoder: 'GCN'. Use None, 'gcn', 'gat', 'graphsage', or 'sentence'"),
        ({"encoder": "gat", "scorer": "mlp"},
         "Model not found at .weights/gat_mlp.pt. Export with model.export_torchscript(path)"),
        ({"encoder": "sentence", "scorer": "x", "weights_path": "/no/such"},
         "Model not found at /no/such/sentence_x.pt. Export with model.export_torchscript(path)"),
    ],
)
def test_selector_errors_leave_store_unchanged(kestrimund, kwargs, message):
    store = loaded(kestrimund, SIMPLE_PROOF)
    with pytest.raises(ValueError) as raised:
        store.run_saturation(timeout=-1.0, **kwargs)  # the selector is checked before the timeout
    assert str(raised.value) == message
    assert store.num_unprocessed() == 3 and store.get_all_steps() == []


@pytest.mark.parametrize(
    "timeout,message",
    [
        (-1.0, "cannot convert float seconds to Duration: value is negative"),
        (float("nan"), "cannot convert float seconds to Duration: value is either too big or NaN"),
        (2.0**64, "cannot convert float seconds to Duration: value is either too big or NaN"),
    ],
)
def test_bad_timeout_is_an_internal_error(kestrimund, timeout, message):
    store = loaded(kestrimund, SIMPLE_PROOF)
    with pytest.raises(BaseException) as raised:
        store.run_saturation(timeout=timeout)
    assert not isinstance(raised.value, Exception)
    assert raised.value.args == (message,)
    assert store.num_unprocessed() == 3 and store.num_clauses() == 3


def test_loading_after_a_run_continues_the_ids(kestrimund):
    store = loaded(kestrimund, SIMPLE_PROOF)
    store.run_saturation()
    count = store.num_clauses()
    assert store.add_clauses_from_tptp("cnf(x, axiom, r(a)).\n") == [count]
    assert store.num_unprocessed() == 1


def test_steps_taken_before_a_run_keep_their_values(kestrimund):
    store = loaded(kestrimund, SIMPLE_PROOF)
    store.process_clause(0)
    result = store.generate_inferences(1)[0]
    store.add_inference(result)
    before = store.get_all_steps()[0]
    store.run_saturation()
    assert (before.clause_id, before.rule_name, before.parent_ids) == (3, "resolution", [1, 0])
    assert store.get_all_steps()[0].rule_name == "Input"


def test_second_run_starts_from_the_whole_list(kestrimund):
    store = loaded(kestrimund, SATURATES)
    store.run_saturation()
    first = store.num_clauses()
    store.run_saturation()
    assert store.num_clauses() >= first
    assert all(s.rule_name == "Input" for s in store.get_all_steps()[:first])
