"""Soundness regression on the smoke set of the shared corpus.

Each of the 20 problems of smoke.txt runs in its own process for 5 s with
the default settings (age-weight selection, sel0). The prover must never
find a proof of a Satisfiable or CounterSatisfiable problem nor saturate an
Unsatisfiable or Theorem one, and every derived step of every proof must
follow from its premises, which E confirms step by step.
"""
import argparse
import os
import shutil
import sys
from concurrent.futures import ThreadPoolExecutor

import pytest

from conftest import BUILD_DIR, REPO

sys.path.insert(0, str(REPO / "bench" / "corpus"))
import proof_check  # noqa: E402
import run_corpus  # noqa: E402

CORPUS = REPO.parent / "shared" / "corpus"
TIME_LIMIT = 5.0

needs_eprover = pytest.mark.skipif(shutil.which("eprover") is None, reason="eprover (E 2.6) is not installed")


@pytest.fixture(scope="module")
def smoke_runs():
    if not (CORPUS / "smoke.txt").is_file() or not (CORPUS / "manifest.tsv").is_file():
        pytest.skip(f"the shared corpus is not at {CORPUS}")
    if shutil.which("eprover") is None:
        pytest.skip("eprover (E 2.6) is not installed")
    problems = run_corpus.load_problems(CORPUS, str(CORPUS / "smoke.txt"), None)
    assert len(problems) == 20 and all(p.status != "Unknown" for p in problems)
    # The kill is only a guard against a hung process: on a loaded machine
    # starting Python and the module alone can take longer than the limit.
    args = argparse.Namespace(timeout=TIME_LIMIT, memory_mb=2048, build_dir=str(BUILD_DIR), encoder=None,
                              scorer="mlp", weights=None, check_proofs=True, kill_margin=600.0)
    jobs = max(2, len(os.sched_getaffinity(0)))
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        rows = list(pool.map(lambda p: run_corpus.run_kestrimund(p, CORPUS, args), problems))
    errors = [f"{r.file}: {r.status} {r.error}" for r in rows
              if r.status not in ("proof", "saturated", "resource_limit")]
    assert not errors, "runs that ended in an error:\n" + "\n".join(errors)
    return problems, {r.file: r for r in rows}, jobs


def test_no_proof_of_a_satisfiable_problem(smoke_runs):
    problems, rows, _ = smoke_runs
    unsound = [f"{p.file} ({p.status})" for p in problems if not p.wants_proof and rows[p.file].status == "proof"]
    assert not unsound, "proof found for satisfiable problems: " + ", ".join(unsound)


def test_no_saturation_of_an_unsatisfiable_problem(smoke_runs):
    problems, rows, _ = smoke_runs
    saturated = [f"{p.file} ({p.status}, {rows[p.file].iterations} iterations)" for p in problems
                 if p.wants_proof and rows[p.file].status == "saturated"]
    assert not saturated, "saturated on unsatisfiable problems: " + ", ".join(saturated)


def test_every_proof_step_follows_from_its_premises(smoke_runs):
    _, rows, jobs = smoke_runs
    proofs = {f: r.steps for f, r in rows.items() if r.status == "proof"}
    assert all(proofs.values()), "a proof came back without its steps"
    if not proofs:
        pytest.skip("no proof found within the limit on this machine")
    checks = proof_check.check_proofs(proofs, jobs)
    assert checks, "proofs without derived steps"
    failed = [f"{c.problem} step {c.step_id} ({c.rule}): {c.verdict}: {c.clause}" for c in checks if not c.ok]
    assert not failed, "steps E does not confirm:\n" + "\n".join(failed)


# The checker itself: its clause conversion and that it rejects a step that
# does not follow.

@pytest.mark.parametrize("literals, variables, body, tptp_vars", [
    (["p(X,f(a))", "~X = g(Y,b)"], ["X", "Y"], "(p(X,f(a)) | X != g(Y,b))", ["X", "Y"]),
    (["~q()", "r(E,0)"], [], "(~q | r('E','0'))", []),
    (["f(sk0()) = X_c5"], ["X_c5"], "(f(sk0) = X_c5)", ["X_c5"]),
    (["$true()", "~$false()"], [], "($true | ~$false)", []),
    ([], [], "$false", []),
    (["'it''s'(a b)"], [], r"('\'it\'\'s\''('a b'))", []),
])
def test_clause_conversion(literals, variables, body, tptp_vars):
    assert proof_check.tptp_clause(literals, variables) == (body, tptp_vars)


def test_malformed_clause_text_is_an_error():
    with pytest.raises(proof_check.ClauseTextError):
        proof_check.parse_literal("p(a")


@needs_eprover
def test_checker_accepts_a_resolvent_and_rejects_a_non_consequence():
    premises = [{"id": 0, "literals": ["p(X)", "q(X)"], "variables": ["X"]},
                {"id": 1, "literals": ["~p(a)"], "variables": []}]
    good = {"id": 2, "rule": "Resolution", "parents": [0, 1], "literals": ["q(a)"], "variables": []}
    bad = {"id": 3, "rule": "Resolution", "parents": [0, 1], "literals": ["q(b)"], "variables": []}
    empty = {"id": 4, "rule": "Resolution", "parents": [1, 5], "literals": [], "variables": []}
    by_id = {s["id"]: s for s in premises + [good, bad, empty, {"id": 5, "literals": ["p(a)"], "variables": []}]}
    assert proof_check.check_step("t", good, by_id).ok
    assert not proof_check.check_step("t", bad, by_id).ok
    assert proof_check.check_step("t", empty, by_id).ok
