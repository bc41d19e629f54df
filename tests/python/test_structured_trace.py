import json

import pytest

from conftest import SIMPLE_PROOF, loaded


def test_example_store_written_exactly(kestrimund):
    store = loaded(kestrimund, "cnf(c, axiom, ~p(X) | q(f(a))).\n")
    assert store.extract_structured_trace(1.5) == (
        '{"proof_found":false,"time_seconds":1.5,"clauses":[{"literals":[{"polarity":false,"atom":{"predicate":"p",'
        '"args":[{"type":"Variable","name":"X"}]}},{"polarity":true,"atom":{"predicate":"q","args":[{"type":'
        '"Function","name":"f","args":[{"type":"Constant","name":"a"}]}]}}],"label":0,"age":0,"role":"axiom"}]}'
    )


@pytest.mark.parametrize(
    "seconds,text",
    [(2, "2.0"), (0.0, "0.0"), (-0.0, "-0.0"), (1e15, "1000000000000000.0"), (1e16, "1e+16"), (1.5e-7, "1.5e-7"),
     (0.00001, "0.00001"), (float("nan"), "null"), (float("inf"), "null")],
)
def test_time_seconds_format(kestrimund, seconds, text):
    assert kestrimund.ProofState().extract_structured_trace(seconds) == (
        '{"proof_found":false,"time_seconds":' + text + ',"clauses":[]}')


def test_time_seconds_must_be_a_number(kestrimund):
    with pytest.raises(TypeError, match="^argument 'time_seconds': "):
        kestrimund.ProofState().extract_structured_trace("1.0")


def test_trace_after_a_run_compared_whole(kestrimund):
    store = loaded(kestrimund, SIMPLE_PROOF)
    store.run_saturation()
    empty_id = store.get_all_steps()[-1].clause_id
    document = json.loads(store.extract_structured_trace(0.5))
    p_a = {"polarity": True, "atom": {"predicate": "p", "args": [{"type": "Constant", "name": "a"}]}}
    not_p_x = {"polarity": False, "atom": {"predicate": "p", "args": [{"type": "Variable", "name": "X"}]}}
    q = {"polarity": True, "atom": {"predicate": "q"}}
    not_q = {"polarity": False, "atom": {"predicate": "q"}}
    assert document["proof_found"] is True and document["time_seconds"] == 0.5
    clauses = document["clauses"]
    assert clauses[:3] == [
        {"literals": [p_a], "label": 1, "age": 0, "role": "axiom", "rule": "Input"},
        {"literals": [not_p_x, q], "label": 1, "age": 0, "role": "axiom", "rule": "Input"},
        {"literals": [not_q], "label": 1, "age": 0, "role": "negated_conjecture", "rule": "Input"},
    ]
    steps = {s.clause_id: s for s in store.get_all_steps()}
    for clause_id, entry in enumerate(clauses):
        assert entry["label"] == (1 if clause_id in steps else 0)
        if clause_id in steps and steps[clause_id].parent_ids:
            assert entry["parents"] == steps[clause_id].parent_ids
        assert ("rule" in entry) == (clause_id in steps)
    assert clauses[empty_id]["literals"] == [] and clauses[empty_id]["rule"] == "Resolution"
    assert clauses[empty_id]["role"] == "derived"


def test_manual_steps_carry_lower_case_rules(kestrimund):
    store = loaded(kestrimund, SIMPLE_PROOF)
    store.process_clause(0)
    store.add_inference(store.generate_inferences(1)[0])
    entry = json.loads(store.extract_structured_trace(1))["clauses"][3]
    assert entry == {"literals": [{"polarity": True, "atom": {"predicate": "q"}}], "label": 0, "age": 0,
                     "role": "axiom", "parents": [1, 0], "rule": "resolution"}


def test_names_are_escaped(kestrimund):
    store = loaded(kestrimund, "cnf(c, axiom, 'a\"b\\\\c'(X) | 'ü').\n")
    text = store.extract_structured_trace(1)
    assert '"predicate":"a\\"b\\\\c"' in text
    assert '"predicate":"ü"' in text
    assert json.loads(text)["clauses"][0]["literals"][0]["atom"]["predicate"] == 'a"b\\c'


def test_repeated_terms_and_atoms_written_in_full_each_time(kestrimund):
    store = loaded(kestrimund, "cnf(c, axiom, p(f(X,X), f(X,X)) | ~p(f(X,X), a)).\n"
                               "cnf(d, hypothesis, p(f(X,X), f(X,X))).\n")
    f_xx = '{"type":"Function","name":"f","args":[{"type":"Variable","name":"X"},{"type":"Variable","name":"X"}]}'
    p_ff = '{"predicate":"p","args":[' + f_xx + ',' + f_xx + ']}'
    assert store.extract_structured_trace(2) == (
        '{"proof_found":false,"time_seconds":2.0,"clauses":[{"literals":[{"polarity":true,"atom":' + p_ff + '},'
        '{"polarity":false,"atom":{"predicate":"p","args":[' + f_xx + ',{"type":"Constant","name":"a"}]}}],'
        '"label":0,"age":0,"role":"axiom"},{"literals":[{"polarity":true,"atom":' + p_ff + '}],'
        '"label":0,"age":0,"role":"hypothesis"}]}')


def test_deep_term_written_whole(kestrimund):
    depth = 3000
    store = loaded(kestrimund, "cnf(deep, axiom, p(" + "f(" * depth + "a" + ")" * depth + ")).\n")
    term = '{"type":"Constant","name":"a"}'
    for _ in range(depth):
        term = '{"type":"Function","name":"f","args":[' + term + ']}'
    assert store.extract_structured_trace(1) == (
        '{"proof_found":false,"time_seconds":1.0,"clauses":[{"literals":[{"polarity":true,"atom":'
        '{"predicate":"p","args":[' + term + ']}}],"label":0,"age":0,"role":"axiom"}]}')
