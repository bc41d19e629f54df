#!/usr/bin/env python3
"""How far past its timeout run_saturation returns.

    /usr/bin/python3 bench/bench_run_timeout.py [--cases NAME,...] [--kill-after S]

Each case loads one problem and calls run_saturation(timeout=T) in a process
of its own (a run that overshoots badly is killed after --kill-after
seconds and reported as such). Printed per case: T, the seconds the call
took, the loop's own total_time from the profile, and the overrun of the
call over T. The target is an overrun of at most max(0.1 T, 0.5 s).
"""
import argparse
import json
import subprocess
import sys
import time

from support import BUILD_DIR, GROUP_WITHOUT_PROOF


def wide_clause(literals: int) -> str:
    """One clause of `literals` literals over one predicate, pairwise unifiable."""
    return "cnf(wide, axiom, " + " | ".join(f"p(X{i})" for i in range(literals)) + ").\n"


CASES = {
    "group-1s": (GROUP_WITHOUT_PROOF, 1.0),
    "group-2s": (GROUP_WITHOUT_PROOF, 2.0),
    "group-3s": (GROUP_WITHOUT_PROOF, 3.0),
    "group-5s": (GROUP_WITHOUT_PROOF, 5.0),
    "wide400-1s": (wide_clause(400), 1.0),
    "wide800-2s": (wide_clause(800), 2.0),
    "wide100000-3s": (wide_clause(100_000), 3.0),
}

CHILD = r"""
import json, sys, time
sys.path.insert(0, sys.argv[1])
import kestrimund
text, timeout = sys.stdin.read(), float(sys.argv[2])
state = kestrimund.ProofState()
state.add_clauses_from_tptp(text)
start = time.monotonic()
proof, status, profile, trace = state.run_saturation(timeout=timeout, enable_profiling=True)
call = time.monotonic() - start
print(json.dumps({"call": call, "loop": json.loads(profile)["total_time"], "status": status,
                  "clauses": len(json.loads(trace)["clauses"])}))
"""


def run_case(name: str, kill_after: float) -> str:
    text, timeout = CASES[name]
    start = time.monotonic()
    try:
        done = subprocess.run([sys.executable, "-c", CHILD, str(BUILD_DIR / "python"), str(timeout)], input=text,
                              capture_output=True, text=True, timeout=kill_after)
    except subprocess.TimeoutExpired:
        return f"{name:16} T={timeout:4.1f}  killed after {time.monotonic() - start:.1f} s"
    if done.returncode != 0:
        return f"{name:16} T={timeout:4.1f}  failed: {done.stderr.strip().splitlines()[-1:]}"
    out = json.loads(done.stdout)
    overrun = out["call"] - timeout
    target = max(0.1 * timeout, 0.5)
    return (f"{name:16} T={timeout:4.1f}  call {out['call']:7.2f} s  loop {out['loop']:7.2f} s  "
            f"overrun {overrun:+6.2f} s ({'within' if overrun <= target else 'OVER'} {target:.1f})  "
            f"{out['status']}, {out['clauses']} clauses")


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cases", default=",".join(CASES))
    parser.add_argument("--kill-after", type=float, default=600.0)
    args = parser.parse_args()
    for name in args.cases.split(","):
        print(run_case(name, args.kill_after), flush=True)


if __name__ == "__main__":
    main()
