import json
import subprocess
import sys

import pytest

from conftest import BUILD_DIR, SIMPLE_PROOF, loaded

QUEUE = """\
cnf(c0, axiom, p(a) | q(a)).
cnf(c1, axiom, p(b)).
cnf(c2, axiom, q(c)).
"""


@pytest.mark.parametrize(
    "strategy,chosen,rest",
    [
        ("smallest", 1, [0, 2]),
        ("size", 1, [0, 2]),
        (None, 0, [1, 2]),
        ("age", 0, [1, 2]),
        ("fifo", 0, [1, 2]),
        ("SMALLEST", 0, [1, 2]),
        ("", 0, [1, 2]),
    ],
)
def test_select_given_clause(kestrimund, strategy, chosen, rest):
    store = loaded(kestrimund, QUEUE)
    assert store.select_given_clause(strategy) == chosen
    assert [store.select_given_clause() for _ in rest] == rest
    assert store.select_given_clause(strategy) is None
    assert store.num_processed() == 0


def test_process_clause(kestrimund):
    store = loaded(kestrimund, QUEUE)
    store.process_clause(1)
    assert store.num_unprocessed() == 2 and store.num_processed() == 1
    store.process_clause(1)
    store.process_clause(500)  # beyond the list: inserted all the same
    assert store.num_processed() == 2
    assert [store.select_given_clause() for _ in range(2)] == [0, 2]


def test_generate_inferences_with_empty_processed_set(kestrimund):
    store = loaded(kestrimund, "cnf(c, axiom, p(X) | p(a)).\n")
    results = store.generate_inferences(0)
    assert [(r.clause_string, r.parent_ids, r.rule_name) for r in results] == [("p(a)", [0], "factoring")] * 2


def test_step_sequence_to_a_proof(kestrimund):
    store = loaded(kestrimund, SIMPLE_PROOF)
    given = store.select_given_clause()
    store.process_clause(given)
    second = store.select_given_clause()
    results = store.generate_inferences(second)
    assert [(r.clause_string, r.parent_ids, r.rule_name) for r in results] == [
        ("q()", [1, 0], "resolution"),
        ("q()", [0, 1], "resolution"),
    ]
    new_id = store.add_inference(results[0])
    assert new_id == 3
    assert store.add_inference(results[0]) is None  # duplicate: no second step
    store.process_clause(second)
    store.process_clause(new_id)
    goal = store.select_given_clause()
    assert goal == 2
    results = store.generate_inferences(goal)
    empty = [r for r in results if r.clause_string == "⊥"]
    assert empty and empty[0].rule_name == "resolution"
    assert store.add_inference(empty[0]) == 4
    assert store.contains_empty_clause()
    assert store.num_clauses() == 5
    assert store.get_clause_parents(3) == ([1, 0], "resolution")
    assert [(s.clause_id, s.rule_name) for s in store.get_proof_trace()][-1] == (4, "resolution")
    assert {s.rule_name for s in store.get_proof_trace()} == {"input", "resolution"}
    assert store.proof_clause_ids() == [0, 1, 2, 3, 4]


def test_self_inferences_after_processing_the_given_clause(kestrimund):
    store = loaded(kestrimund, "cnf(c, axiom, ~p(X) | p(f(X))).\n")
    assert store.generate_inferences(0) == []
    store.process_clause(0)
    results = store.generate_inferences(0)
    assert [(r.clause_string, r.parent_ids, r.rule_name) for r in results] == [
        ("p(f(f(X_c0))) ∨ ~p(X_c0)", [0, 0], "resolution"),
        ("~p(X) ∨ p(f(f(X)))", [0, 0], "resolution"),
    ] * 2


def test_add_inference_rejects_tautologies_and_duplicates(kestrimund):
    # Equality resolution does not drop tautologies itself.
    store = loaded(kestrimund, "cnf(a, axiom, X != a | p | ~p).\ncnf(e, axiom, $false).\n")
    results = store.generate_inferences(0)
    assert [(r.clause_string, r.rule_name) for r in results] == [("p() ∨ ~p()", "equalityresolution")]
    assert store.add_inference(results[0]) is None
    assert store.num_clauses() == 2 and store.get_all_steps() == []


def test_inference_results_survive_their_store(kestrimund):
    store = loaded(kestrimund, SIMPLE_PROOF)
    store.process_clause(0)
    results = store.generate_inferences(1)
    del store
    other = kestrimund.ProofState()
    assert other.add_inference(results[0]) == 0
    assert other.clause_to_string(0) == "q()"
    assert other.get_clause_parents(0) == ([1, 0], "resolution")


def test_proof_trace_through_foreign_parents_is_an_internal_error(kestrimund):
    source = loaded(kestrimund, "cnf(x, axiom, r).\ncnf(y, axiom, s).\ncnf(a, axiom, p).\ncnf(b, axiom, ~p).\n")
    source.process_clause(2)
    empty = [r for r in source.generate_inferences(3) if r.clause_string == "⊥"][0]
    other = kestrimund.ProofState()
    other.add_clauses_from_tptp("cnf(a, axiom, q).\n")
    assert other.add_inference(empty) == 1
    assert other.proof_clause_ids() == [1]  # labelling accepts unknown parents
    with pytest.raises(BaseException) as raised:
        other.get_proof_trace()
    assert not isinstance(raised.value, Exception)


@pytest.mark.parametrize(
    "strategy,ok",
    [("0", True), ("all", True), ("select_all", True), ("20", True), ("maximal", True), ("21", True),
     ("unique", True), ("22", True), ("neg_max_weight", True), ("Maximal", False), ("sel20", False), ("", False),
     ("max\0imal", False)],
)
def test_set_literal_selection(kestrimund, strategy, ok):
    store = kestrimund.ProofState()
    if ok:
        assert store.set_literal_selection(strategy) is None
    else:
        with pytest.raises(ValueError) as raised:
            store.set_literal_selection(strategy)
        assert str(raised.value) == (f"Unknown literal selection: {strategy}. "
                                     "Use 0/20/21/22 or all/maximal/unique/neg_max_weight")


def test_literal_selection_changes_generated_inferences(kestrimund):
    # sel22 selects the heaviest negative literal only.
    text = "cnf(a, axiom, ~p(X) | ~q(f(f(X))) | r(X)).\ncnf(b, axiom, p(a)).\ncnf(c, axiom, q(f(f(a)))).\n"
    everything = loaded(kestrimund, text)
    everything.process_clause(1)
    everything.process_clause(2)
    restricted = loaded(kestrimund, text)
    restricted.set_literal_selection("neg_max_weight")
    restricted.process_clause(1)
    restricted.process_clause(2)
    all_texts = sorted(r.clause_string for r in everything.generate_inferences(0))
    some_texts = sorted(r.clause_string for r in restricted.generate_inferences(0))
    assert set(some_texts) < set(all_texts)


# Each step resolves the newest clause with ~p(X) | p(f^D(X)): the terms of
# the conclusions nest D deeper per step, far past what recursion on the
# caller's stack survives. Runs in a child process, since a stack overflow
# would end it.
DEEP_STEPS = """
import json, sys
sys.path.insert(0, {build!r})
import kestrimund

depth, steps = {depth}, {steps}
deep = "f(" * depth + "X" + ")" * depth
store = kestrimund.ProofState()
store.add_clauses_from_tptp(
    f"cnf(start, axiom, p(Y) | r(Y)).\\ncnf(step, axiom, ~p(X) | p({{deep}})).\\ncnf(stop, axiom, ~r(a)).\\n")
store.process_clause(1)
given = 0
for _ in range(steps):
    results = store.generate_inferences(given)
    given = [i for i in map(store.add_inference, results) if i is not None][0]
store.process_clause(2)
final = [r for r in store.generate_inferences(given) if r.parent_ids == [given, 2]][0]
other = kestrimund.ProofState()
other.add_inference(final)
info = store.get_clause_info(given)
print(json.dumps({{
    "nesting": store.clause_to_string(given).count("f("),
    "final": final.clause_string.count("f(") if final.clause_string == other.clause_to_string(0) else -1,
    "variables": len(info.variables),
    "weight": info.weight,
    "graph_nodes": store.clause_to_graph(given).num_nodes(),
    "trace": len(store.extract_structured_trace(1.0)) > 0,
}}))
"""


def test_manual_steps_on_deeply_nested_terms():
    depth, steps = 9_997, 5
    child = subprocess.run(
        [sys.executable, "-c", DEEP_STEPS.format(build=str(BUILD_DIR / "python"), depth=depth, steps=steps)],
        capture_output=True, text=True, timeout=300,
    )
    assert child.returncode == 0, child.stderr[-2000:]
    nesting = depth * steps
    assert json.loads(child.stdout) == {
        "nesting": nesting, "final": nesting, "variables": 1, "weight": nesting + 4,
        "graph_nodes": nesting + 7, "trace": True,
    }
