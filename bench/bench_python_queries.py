#!/usr/bin/env python3
"""Times the Python-side queries on a store of about 50,000 clauses.

    KESTRIMUND_BUILD_DIR=build/release /usr/bin/python3 bench/bench_python_queries.py

The store is the outcome of a run on the group axioms with an unprovable
goal, stopped by an iteration limit chosen to reach the clause count. The
run finds no proof, so the training examples are timed once more after an
empty input clause is added: every clause then gets a label.
"""
import json
import time

from support import GROUP_WITHOUT_PROOF, kestrimund

TARGET = 50_000


def store_with_clauses(target):
    iterations = 40
    while True:
        state = kestrimund.ProofState()
        state.add_clauses_from_tptp(GROUP_WITHOUT_PROOF)
        started = time.perf_counter()
        _, _, profile, _ = state.run_saturation(timeout=600.0, max_iterations=iterations, enable_profiling=True)
        elapsed = time.perf_counter() - started
        if state.num_clauses() >= target:
            return state, iterations, elapsed, elapsed - json.loads(profile)["total_time"]
        iterations += 8


def timed(label, call, clauses, repeat=5):
    best = float("inf")
    for _ in range(repeat):
        started = time.perf_counter()
        result = call()
        best = min(best, time.perf_counter() - started)
    print(f"{label:<28} {best * 1000:9.1f} ms  (best of {repeat}; {best * 1e6 / clauses:.2f} s per million clauses)")
    return result


def main():
    state, iterations, run_seconds, after_loop = store_with_clauses(TARGET)
    clauses = state.num_clauses()
    print(f"store: {clauses} clauses after {iterations} iterations ({run_seconds:.2f} s run)")
    # The outcome's texts are formatted inside the loop's total_time; what
    # follows it is the trace JSON, the Python strings and the store's steps.
    print(f"run_saturation after its loop {after_loop * 1000:9.1f} ms  ({after_loop * 1e6 / clauses:.2f} s per million "
          f"clauses, {100 * after_loop / run_seconds:.0f}% of the call)")
    steps = timed("get_all_steps", state.get_all_steps, clauses)
    timed("extract_training_examples", state.extract_training_examples, clauses)
    text = timed("extract_structured_trace", lambda: state.extract_structured_trace(1.0), clauses)
    print(f"({len(steps)} steps, structured trace of {len(text) / 1e6:.1f} MB)")
    state.add_clauses_from_tptp("cnf(contradiction, axiom, $false).\n")
    examples = timed("extract_training_examples+", state.extract_training_examples, clauses)
    print(f"(+: with an empty clause in the store, {len(examples)} examples)")


if __name__ == "__main__":
    main()
