import json

import pytest

from conftest import SATURATES, SIMPLE_PROOF, loaded


def test_queries_without_a_proof(kestrimund):
    store = loaded(kestrimund, SATURATES)
    store.run_saturation()
    assert store.get_proof_trace() == []
    assert store.proof_clause_ids() == []
    assert store.extract_training_examples() == []
    assert store.get_proof_statistics() == {"total_clauses": 0, "proof_clauses": 0, "non_proof_clauses": 0}


def test_queries_after_a_proof(kestrimund):
    store = loaded(kestrimund, SIMPLE_PROOF + "cnf(extra, axiom, r(b)).\n")
    store.run_saturation()
    trace = store.get_proof_trace()
    assert trace[-1].clause_string == "⊥"
    proof_ids = store.proof_clause_ids()
    assert sorted(s.clause_id for s in trace) == proof_ids
    assert 3 not in proof_ids
    examples = store.extract_training_examples()
    assert [e.clause_idx for e in examples] == store.all_clause_ids()
    assert [e.clause_idx for e in examples if e.label == 1] == proof_ids
    total = store.num_clauses()
    stats = store.get_proof_statistics()
    assert stats == {"total_clauses": total, "proof_clauses": len(proof_ids),
                     "non_proof_clauses": total - len(proof_ids),
                     "proof_percentage": len(proof_ids) * 100 // total}
    parents, rule = store.get_clause_parents(trace[-1].clause_id)
    assert rule == "Resolution" and parents == trace[-1].parent_ids


def test_trace_order_visits_last_parent_first(kestrimund):
    # Manual steps: 3 = res(1, 0) is q; 4 = res(2, 3) is the empty clause.
    store = loaded(kestrimund, SIMPLE_PROOF)
    store.process_clause(0)
    store.add_inference(store.generate_inferences(1)[0])
    store.process_clause(3)
    empty = [r for r in store.generate_inferences(2) if r.clause_string == "⊥"][0]
    store.add_inference(empty)
    trace = store.get_proof_trace()
    assert trace[-1].clause_id == 4
    # The walk from 4 takes its last parent first, so the order is the
    # reverse of first visits.
    visits = [4]
    stack = list(empty.parent_ids)
    steps = {s.clause_id: s.parent_ids for s in store.get_all_steps()}
    seen = {4}
    while stack:
        top = stack.pop()
        if top in seen:
            continue
        seen.add(top)
        visits.append(top)
        stack.extend(steps.get(top, []))
    assert [s.clause_id for s in trace] == visits[::-1]
    assert {s.clause_id: s.rule_name for s in trace}[0] == "input"
    assert store.get_proof_statistics()["proof_percentage"] == 100
