#!/usr/bin/env python3
"""How far from its timeout run_saturation returns.

    /usr/bin/python3 bench/bench_run_timeout.py [--cases NAME,...] [--kill-after S]
    /usr/bin/python3 bench/bench_run_timeout.py --corpus FILE... [--timeouts 10,30] [--jobs 2]

Each case loads one problem and calls run_saturation in a process of its
own (a run that overshoots badly is killed after --kill-after seconds and
reported as such). The figure is when the load plus the run return: the
load gets the limit T, the run the limit T minus the load's time, as a
corpus run does. The target: a call returns within T + max(0.1 T, 0.5 s),
and a run that ends at its limit returns no earlier than 0.9 T.

Per case: T, the seconds load plus run took, the loop's own total_time from
the profile, the outcome's conversion (the call's time after the loop), and
the clause count. With --corpus, the distribution over the runs that ended
at their limit (resource_limit) for each T, and the conversion's share of
the call per million clauses.
"""
import argparse
import json
import pathlib
import statistics
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

from support import BUILD_DIR, GROUP_WITHOUT_PROOF


def wide_clause(literals: int) -> str:
    """One clause of `literals` literals over one predicate, pairwise unifiable."""
    return "cnf(wide, axiom, " + " | ".join(f"p(X{i})" for i in range(literals)) + ").\n"


# p(a) and p(X) -> p(f(X)): never ends, with clauses that grow by one
# symbol each, so texts outgrow the clause count.
GROWING_CHAIN = "cnf(a, axiom, p(a)).\ncnf(b, axiom, ~p(X) | p(f(X))).\n"

CASES = {
    "group-1s": (GROUP_WITHOUT_PROOF, 1.0),
    "group-3s": (GROUP_WITHOUT_PROOF, 3.0),
    "group-10s": (GROUP_WITHOUT_PROOF, 10.0),
    "chain-1s": (GROWING_CHAIN, 1.0),
    "chain-5s": (GROWING_CHAIN, 5.0),
    "wide800-2s": (wide_clause(800), 2.0),
    "wide100000-3s": (wide_clause(100_000), 3.0),
}

CHILD = r"""
import json, sys, time
sys.path.insert(0, sys.argv[1])
import kestrimund
text, timeout, include_dir = sys.stdin.read(), float(sys.argv[2]), sys.argv[3]
start = time.monotonic()
state = kestrimund.ProofState()
state.add_clauses_from_tptp(text, include_dir=include_dir or None, timeout=timeout)
load = time.monotonic() - start
proof, status, profile, trace = state.run_saturation(timeout=max(0.01, timeout - load), enable_profiling=True)
total = time.monotonic() - start
loop = json.loads(profile)["total_time"]
print(json.dumps({"total": total, "load": load, "loop": loop, "status": status, "clauses": state.num_clauses()}))
import os
os._exit(0)
"""


def run_child(text: str, timeout: float, include_dir: str, kill_after: float) -> dict:
    start = time.monotonic()
    try:
        done = subprocess.run([sys.executable, "-c", CHILD, str(BUILD_DIR / "python"), str(timeout), include_dir],
                              input=text, capture_output=True, text=True, timeout=kill_after)
    except subprocess.TimeoutExpired:
        return {"killed": time.monotonic() - start}
    if done.returncode != 0:
        return {"failed": (done.stderr.strip().splitlines() or ["?"])[-1]}
    return json.loads(done.stdout)


def target(timeout: float) -> float:
    return timeout + max(0.1 * timeout, 0.5)


def describe(name: str, timeout: float, out: dict) -> str:
    head = f"{name:28} T={timeout:5.1f}"
    if "killed" in out:
        return f"{head}  killed after {out['killed']:.1f} s"
    if "failed" in out:
        return f"{head}  failed: {out['failed']}"
    conversion = out["total"] - out["load"] - out["loop"]
    verdict = "within" if out["total"] <= target(timeout) else "OVER"
    if out["status"] == "resource_limit" and out["total"] < 0.9 * timeout:
        verdict = "EARLY"
    return (f"{head}  returned {out['total']:7.2f} s ({out['total'] / timeout:5.3f} T, {verdict})  "
            f"loop {out['loop']:6.2f} s  conversion {conversion:5.2f} s  {out['status']}, {out['clauses']} clauses")


def quantile(values, q):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(q * (len(ordered) - 1) + 0.5))]


def summarize(timeout: float, outs: list) -> str:
    limited = [o for o in outs if o.get("status") == "resource_limit"]
    lines = [f"T={timeout:g} s: {len(outs)} runs, {len(limited)} ended at the limit, "
             f"{sum('killed' in o or 'failed' in o for o in outs)} killed or failed"]
    if not limited:
        return "\n".join(lines)
    ratios = [o["total"] / timeout for o in limited]
    past = [o["total"] - timeout for o in limited]
    lines.append("  return / T: min {:.3f}  median {:.3f}  p90 {:.3f}  max {:.3f}".format(
        min(ratios), statistics.median(ratios), quantile(ratios, 0.9), max(ratios)))
    lines.append("  past T (s): median {:+.2f}  p90 {:+.2f}  max {:+.2f}".format(
        statistics.median(past), quantile(past, 0.9), max(past)))
    lines.append(f"  within T + max(10 %, 0.5 s): {sum(o['total'] <= target(timeout) for o in limited)}"
                 f"/{len(limited)};  at least 0.9 T: {sum(r >= 0.9 for r in ratios)}/{len(limited)}")
    shares = [(o["total"] - o["load"] - o["loop"]) / o["total"] / (o["clauses"] / 1e6)
              for o in limited if o["clauses"] >= 10_000]
    clauses = [o["clauses"] for o in limited]
    lines.append(f"  clauses: median {statistics.median(clauses):.0f}  max {max(clauses)}")
    if shares:
        lines.append("  conversion's share of the call per million clauses (runs of 10,000 clauses or more): "
                     "median {:.3f}  p90 {:.3f}".format(statistics.median(shares), quantile(shares, 0.9)))
    return "\n".join(lines)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cases", default=",".join(CASES))
    parser.add_argument("--corpus", nargs="*", help="TPTP problem files (includes resolve beside each file)")
    parser.add_argument("--timeouts", default="10", help="comma-separated limits for --corpus")
    parser.add_argument("--jobs", type=int, default=2, help="problems run at once with --corpus")
    parser.add_argument("--kill-after", type=float, default=600.0)
    args = parser.parse_args()
    if not args.corpus:
        for name in args.cases.split(","):
            text, timeout = CASES[name]
            print(describe(name, timeout, run_child(text, timeout, "", args.kill_after)), flush=True)
        return
    for timeout in [float(t) for t in args.timeouts.split(",")]:
        def one(path: str) -> dict:
            problem = pathlib.Path(path)
            out = run_child(problem.read_text(encoding="utf-8"), timeout, str(problem.parent), args.kill_after)
            print(describe(problem.stem, timeout, out), flush=True)
            return out
        with ThreadPoolExecutor(max_workers=args.jobs) as pool:
            outs = list(pool.map(one, args.corpus))
        print(summarize(timeout, outs), flush=True)


if __name__ == "__main__":
    main()
