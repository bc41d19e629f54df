import json
import subprocess
import sys
import time

import pytest

from conftest import BUILD_DIR, GROUP, INFINITE, SATURATES, SIMPLE_PROOF, loaded

SIMPLE_PROOF_TRACE = (
    '{"clauses":["p(a)","~p(X) ∨ q()","~q()","q()","~p(X)","~p(X_c1)","⊥"],"initial_clause_count":3,'
    '"iterations":['
    '{"simplifications":[{"clause_idx":0,"outcome":{"type":"Backward","data":{"effects":[]}}},'
    '{"clause_idx":1,"outcome":{"type":"Backward","data":{"effects":[]}}},'
    '{"clause_idx":2,"outcome":{"type":"Backward","data":{"effects":[]}}}],'
    '"given_clause":0,"generating_inferences":[]},'
    '{"simplifications":[],"given_clause":2,"generating_inferences":[]},'
    '{"simplifications":[],"given_clause":1,"generating_inferences":[]},'
    '{"simplifications":[{"clause_idx":3,"outcome":{"type":"Backward","data":{"effects":['
    '{"type":"Subsumption","deleted_clause":1}]}}},'
    '{"clause_idx":4,"outcome":{"type":"Backward","data":{"effects":[]}}},'
    '{"clause_idx":5,"outcome":{"type":"Forward","data":{"type":"Subsumption","subsumer":4}}}],'
    '"given_clause":3,"generating_inferences":[{"type":"Resolution","clause_idx":3,"parents":[1,0]},'
    '{"type":"Resolution","clause_idx":4,"parents":[1,2]},{"type":"Resolution","clause_idx":5,"parents":[2,1]}]},'
    '{"simplifications":[{"clause_idx":6,"outcome":null}],"given_clause":null,'
    '"generating_inferences":[{"type":"Resolution","clause_idx":6,"parents":[3,2]}]}]}'
)

PROFILE_KEYS = [
    "total_time", "forward_simplify_time", "select_given_time", "generate_inferences_time", "add_inferences_time",
    "forward_demod_time", "forward_subsumption_time", "backward_subsumption_time", "backward_demod_time",
    "resolution_count", "superposition_count", "factoring_count", "equality_resolution_count",
    "equality_factoring_count", "demodulation_count", "resolution_time", "superposition_time", "factoring_time",
    "equality_resolution_time", "equality_factoring_time", "iterations", "clauses_generated", "clauses_added",
    "clauses_subsumed_forward", "clauses_subsumed_backward", "clauses_demodulated_forward",
    "clauses_demodulated_backward", "tautologies_deleted", "max_unprocessed_size", "max_processed_size",
    "selector_name", "selector_cache_hits", "selector_cache_misses", "selector_embed_time", "selector_score_time",
]


def check_trace(trace, store, initial_clause_count, proof_found):
    """Checks the trace JSON of a finished run against the run's clause list."""
    run = json.loads(trace)
    # Compact, with the keys in their fixed order and "∨" and "⊥" unescaped.
    assert json.dumps(run, ensure_ascii=False, separators=(",", ":")) == trace
    assert list(run) == ["clauses", "initial_clause_count", "iterations"]
    assert run["clauses"] == [store.clause_to_string(i) for i in store.all_clause_ids()]
    assert run["initial_clause_count"] == initial_clause_count
    records = run["iterations"]
    assert all(list(r) == ["simplifications", "given_clause", "generating_inferences"] for r in records)
    # One record per selection, then one without given clause.
    given = [r["given_clause"] for r in records]
    assert given[-1] is None and None not in given[:-1] and len(set(given[:-1])) == len(given) - 1
    steps = [step for r in records for step in r["simplifications"]]
    assert [step["clause_idx"] for step in records[0]["simplifications"]][:initial_clause_count] == list(
        range(initial_clause_count))
    assert len({step["clause_idx"] for step in steps}) == len(steps)
    # Every derived clause is an admitted conclusion or a rewrite, numbered in order.
    conclusions = [i["clause_idx"] for r in records for i in r["generating_inferences"]]
    assert conclusions == sorted(conclusions)
    rewrites = [step["outcome"]["data"]["result"] for step in steps
                if step["outcome"] and step["outcome"]["type"] == "Forward"
                and step["outcome"]["data"]["type"] == "Demodulation"]
    rewrites += [e["result"] for step in steps if step["outcome"] and step["outcome"]["type"] == "Backward"
                 for e in step["outcome"]["data"]["effects"] if e["type"] == "Demodulation"]
    assert sorted(conclusions + rewrites) == list(range(initial_clause_count, len(run["clauses"])))
    # Only the empty clause, the run's last step, has no outcome.
    unsimplified = [step["clause_idx"] for step in steps if step["outcome"] is None]
    assert unsimplified == ([steps[-1]["clause_idx"]] if proof_found else [])
    if proof_found:
        assert run["clauses"][unsimplified[0]] == "⊥"


def test_default_run_finds_a_proof(kestrimund):
    store = loaded(kestrimund, SIMPLE_PROOF)
    proof_found, status, profile, trace = store.run_saturation()
    assert (proof_found, status, profile) == (True, "proof", None)
    assert trace == SIMPLE_PROOF_TRACE
    check_trace(trace, store, 3, True)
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
    initial_clause_count = store.num_clauses()
    proof_found, status, profile, trace = store.run_saturation(timeout=60.0, enable_profiling=True)
    assert (proof_found, status) == (True, "proof")
    check_trace(trace, store, initial_clause_count, True)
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
    initial_clause_count = store.num_clauses()
    proof_found, status, profile, trace = store.run_saturation(**kwargs)
    assert (proof_found, status) == expected
    assert profile is None
    check_trace(trace, store, initial_clause_count, proof_found)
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
    _, _, profile, trace = store.run_saturation(enable_profiling=True)
    figures = json.loads(profile)
    assert not any(blank in profile for blank in " \n\t")
    assert list(figures) == PROFILE_KEYS
    times = [key for key in PROFILE_KEYS if key.endswith("_time")]
    assert all(isinstance(figures[key], float) and figures[key] >= 0 for key in times)
    assert all(type(figures[key]) is int for key in PROFILE_KEYS if key not in times and key != "selector_name")
    assert figures["selector_name"] == "AgeWeight"
    assert (figures["selector_cache_hits"], figures["selector_cache_misses"]) == (0, 0)
    assert figures["iterations"] == len(json.loads(trace)["iterations"]) - 1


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


def wide_clause(literals):
    """One clause of pairwise unifiable literals over one predicate: its factors all go over the length limit."""
    return "cnf(wide, axiom, " + " | ".join(f"p(X{i})" for i in range(literals)) + ").\n"


GROUP_WITHOUT_PROOF = """\
cnf(left_identity, axiom, mult(e, X) = X).
cnf(left_inverse, axiom, mult(inv(X), X) = e).
cnf(associativity, axiom, mult(mult(X, Y), Z) = mult(X, mult(Y, Z))).
cnf(goal, negated_conjecture, mult(a, b) != mult(b, a)).
"""


# Only the time limit ends these runs, each inside its costly part: a long
# forward phase of rewriting; the factoring of one wide clause, whose 100
# million pairs of literals each build a factor up to the length limit to
# refuse it (minutes of work, where 159,600 pairs take about 0.8 s); the
# conversion of an outcome that holds a 100,000-literal clause. None can
# end by proof or saturation first: not every group is commutative, and
# under the unit-weight ordering the group clauses never close (over
# 460,000 clauses after 92 given ones, the growth speeding up); a wide
# clause saturates only after all its pairs. The bound on the time leaves
# room for a loaded machine, where the work after the deadline runs
# slower; without the limit each run would take minutes or never end.
@pytest.mark.parametrize(
    "text,timeout",
    [(GROUP_WITHOUT_PROOF, 3.0), (wide_clause(10_000), 1.0), (wide_clause(100_000), 3.0)],
    ids=["group", "wide-10000", "wide-100000"],
)
def test_run_returns_near_its_timeout_with_a_final_record(kestrimund, text, timeout):
    store = loaded(kestrimund, text)
    start = time.monotonic()
    proof_found, status, _, trace = store.run_saturation(timeout=timeout)
    assert time.monotonic() - start < timeout + max(timeout, 5.0)
    assert (proof_found, status) == (False, "resource_limit")
    iterations = json.loads(trace)["iterations"]
    assert iterations[-1]["given_clause"] is None
    assert store.num_clauses() == len(json.loads(trace)["clauses"]) == len(store.get_all_steps())


MEMORY_CHILD = r"""
import resource, sys
sys.path.insert(0, sys.argv[1])
import kestrimund
text, extra_mib = sys.stdin.read(), int(sys.argv[2])
store = kestrimund.ProofState()
store.add_clauses_from_tptp(text)
with open("/proc/self/status") as status:
    mapped = next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmSize:"))
resource.setrlimit(resource.RLIMIT_AS, (mapped + (extra_mib << 20), resource.RLIM_INFINITY))
try:
    store.run_saturation(timeout=600.0, max_iterations=76)
    outcome = "returned"
except (MemoryError, ValueError) as error:
    outcome = type(error).__name__
resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
print(outcome, store.num_clauses(), store.num_unprocessed(), len(store.get_all_steps()))
"""


# Out of memory at any point of a run (the loop, the texts, the trace JSON)
# raises with the store as it was; a run that returns has replaced it. An
# iteration limit makes the run's size independent of the machine's speed
# (about 200,000 clauses); the limits span the point where the outcome's
# conversion runs out.
def test_run_out_of_memory_leaves_the_store_as_it_was(kestrimund):
    outcomes = set()
    for extra_mib in (400, 480, 560, 640, 720, 800):
        done = subprocess.run([sys.executable, "-c", MEMORY_CHILD, str(BUILD_DIR / "python"), str(extra_mib)],
                              input=GROUP_WITHOUT_PROOF, capture_output=True, text=True, timeout=120)
        assert done.returncode == 0, done.stderr[-2000:]
        outcome, clauses, unprocessed, steps = done.stdout.split()
        outcomes.add(outcome)
        if outcome == "returned":
            assert int(clauses) > 4 and int(unprocessed) == 0 and int(steps) == int(clauses)
        else:
            assert (int(clauses), int(unprocessed), int(steps)) == (4, 4, 0), (extra_mib, outcome)
    assert "MemoryError" in outcomes


# The trace text is built at the width of its widest character: ASCII only,
# Latin-1, the basic plane ("∨" joins literals), and beyond it.
@pytest.mark.parametrize(
    "text,widest",
    [
        ("cnf(one, axiom, p(a)).\ncnf(two, axiom, ~q(b)).\n", "~"),
        ("cnf(one, axiom, 'pé'(a)).\n", "é"),
        ("cnf(one, axiom, 'pé'(a) | q(X)).\n", "∨"),
        ("cnf(one, axiom, 'p😀'(a) | q(X)).\ncnf(two, axiom, ~'p😀'(X)).\n", "😀"),
    ],
    ids=["ascii", "latin-1", "basic-plane", "astral"],
)
def test_trace_text_of_every_width(kestrimund, text, widest):
    store = loaded(kestrimund, text)
    _, _, _, trace = store.run_saturation(timeout=60.0)
    assert max(trace) == widest
    run = json.loads(trace)
    assert json.dumps(run, ensure_ascii=False, separators=(",", ":")) == trace
    assert run["clauses"] == [store.clause_to_string(i) for i in store.all_clause_ids()]
