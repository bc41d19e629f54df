#!/usr/bin/env python3
"""Proves corpus problems with kestrimund and E 2.6 side by side.

    /usr/bin/python3 bench/corpus/run_corpus.py [--corpus-dir DIR] [--list FILE]
        [--limit N] [--timeout 10] [--memory-mb 3072] [--jobs N] [--out DIR]
        [--build-dir DIR] [--encoder gcn --scorer mlp --weights DIR]
        [--check-proofs] [--no-eprover]

Every problem runs in its own process (prove_one.py for kestrimund, eprover
for E) under an address-space limit and a wall-clock kill, --jobs at a time;
kestrimund's problems run first, then E's, so the two never share the
machine. E runs as the corpus's run_peers.sh runs it with --auto (one
strategy, repeatable), with --print-statistics for its generated-clause
count; its limit is given as --soft-cpu-limit (E stops by itself and prints
its statistics) with --cpu-limit two seconds later as the hard stop.

Writes to --out (default build/corpus-results):
  kestrimund.tsv   file, status, seconds, iterations, generated, kept,
                   peak_mb, cpu_seconds, load_seconds, run_seconds,
                   embed_seconds, score_seconds, error
  eprover.tsv      file, status, seconds, generated, processed, peak_mb,
                   cpu_seconds
  proof_checks.tsv (with --check-proofs) file, step, rule, verdict, clause
  summary.md       solved counts per sub-corpus, one-sided solves, generated
                   clauses per second on the problems neither solves, wrong
                   answers and proof checks.
"""
from __future__ import annotations

import argparse
import collections
import dataclasses
import json
import os
import pathlib
import re
import resource
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

HERE = pathlib.Path(__file__).resolve().parent
REPO = HERE.parents[1]
sys.path.insert(0, str(HERE))
import proof_check  # noqa: E402

PROOF_STATUSES = {"Theorem", "Unsatisfiable"}
MODEL_STATUSES = {"Satisfiable", "CounterSatisfiable"}

# MPTP2078 lists every problem as a Theorem, but these bushy premise sets do
# not entail their conjectures: E, SPASS or Vampire find them
# CounterSatisfiable (the corpus README names them). A saturation there is
# right and a proof would be wrong.
NOT_THEOREMS = {
    "mptp/bushy/relat_1__t80_relat_1.p",
    "mptp/bushy/relat_1__t186_relat_1.p",
    "mptp/bushy/zfmisc_1__t154_zfmisc_1.p",
    "mptp/bushy/funct_1__t59_funct_1.p",
}


def default_corpus() -> pathlib.Path:
    return REPO.parent / "shared" / "corpus"


@dataclasses.dataclass
class Problem:
    file: str  # relative to the corpus directory
    status: str  # expected SZS status

    @property
    def group(self) -> str:
        return "tptp" if self.file.startswith("tptp/") else str(pathlib.PurePath(self.file).parent)

    @property
    def wants_proof(self) -> bool:
        return self.status in PROOF_STATUSES


def load_problems(corpus: pathlib.Path, list_file: str | None, limit: int | None) -> list[Problem]:
    status = {}
    with open(corpus / "manifest.tsv", encoding="utf-8") as f:
        next(f)
        for line in f:
            cols = line.rstrip("\n").split("\t")
            status[cols[0]] = "CounterSatisfiable" if cols[0] in NOT_THEOREMS else cols[1]
    if list_file:
        with open(list_file, encoding="utf-8") as f:
            files = [ln.strip() for ln in f if ln.strip() and not ln.lstrip().startswith("#")]
    else:
        files = list(status)
    problems = [Problem(f, status.get(f, "Unknown")) for f in files]
    if limit and limit < len(problems):
        # An even spread over the list keeps every sub-corpus and size band.
        step = len(problems) / limit
        problems = [problems[int(i * step)] for i in range(limit)]
    return problems


@dataclasses.dataclass
class Finished:
    stdout: str
    returncode: int | None  # None: killed at the wall-clock limit
    wall: float
    cpu: float
    peak_kb: int


def run_limited(cmd: list[str], cwd: str | None, wall_limit: float, memory_mb: int | None = None) -> Finished:
    """Runs cmd with an optional address-space limit; kills it at the wall limit."""

    def limit_memory():
        if memory_mb:
            size = memory_mb * 1024 * 1024
            resource.setrlimit(resource.RLIMIT_AS, (size, size))

    with tempfile.TemporaryFile("w+", encoding="utf-8", errors="replace") as out:
        start = time.monotonic()
        proc = subprocess.Popen(cmd, cwd=cwd, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                preexec_fn=limit_memory if memory_mb else None)
        killed = False
        while True:
            pid, wait_status, usage = os.wait4(proc.pid, os.WNOHANG)
            if pid:
                break
            if time.monotonic() - start > wall_limit and not killed:
                proc.kill()
                killed = True
            time.sleep(0.02)
        proc.returncode = os.waitstatus_to_exitcode(wait_status)  # tell Popen the child is reaped
        wall = time.monotonic() - start
        out.seek(0)
        return Finished(out.read(), None if killed else proc.returncode, wall,
                        usage.ru_utime + usage.ru_stime, usage.ru_maxrss)


# --- kestrimund ---------------------------------------------------------------------------------------------

@dataclasses.dataclass
class KRow:
    file: str
    status: str
    seconds: float
    iterations: int = 0
    generated: int = 0
    kept: int = 0
    peak_mb: float = 0.0
    cpu_seconds: float = 0.0
    load_seconds: float = 0.0
    run_seconds: float = 0.0
    embed_seconds: float = 0.0
    score_seconds: float = 0.0
    error: str = ""
    steps: list | None = None


def run_kestrimund(problem: Problem, corpus: pathlib.Path, args) -> KRow:
    path = corpus / problem.file
    cmd = [sys.executable, str(HERE / "prove_one.py"), str(path), "--timeout", str(args.timeout),
           "--build-dir", args.build_dir]
    if args.memory_mb:
        cmd += ["--memory-mb", str(args.memory_mb)]
    if args.encoder:
        cmd += ["--encoder", args.encoder, "--scorer", args.scorer]
        if args.weights:
            cmd += ["--weights", args.weights]
    if args.check_proofs:
        cmd.append("--proof")
    done = run_limited(cmd, None, args.timeout + args.kill_margin)
    row = KRow(problem.file, "timeout" if done.returncode is None else "error", round(done.wall, 3),
               peak_mb=round(done.peak_kb / 1024, 1), cpu_seconds=round(done.cpu, 3))
    try:
        out = json.loads(done.stdout.strip().splitlines()[-1])
    except (ValueError, IndexError):
        if done.returncode not in (None, 0):
            tail = done.stdout.strip().splitlines()[-1:] or [f"exit {done.returncode}"]
            row.status = "memout" if "MemoryError" in done.stdout or "bad_alloc" in done.stdout else "error"
            row.error = tail[0][:200]
        return row
    row.status = out["status"]
    row.load_seconds = round(out["load_seconds"], 3)
    row.run_seconds = round(out["run_seconds"], 3)
    row.error = (out["error"] or "").replace("\t", " ").replace("\n", " ")[:200]
    profile = out["profile"] or {}
    row.iterations = profile.get("iterations", 0)
    row.generated = profile.get("clauses_generated", 0)
    row.kept = profile.get("clauses_added", 0)
    row.embed_seconds = round(profile.get("selector_embed_time", 0.0), 4)
    row.score_seconds = round(profile.get("selector_score_time", 0.0), 4)
    row.steps = out["steps"]
    return row


def k_solved(problem: Problem, row: KRow) -> bool:
    return (row.status == "proof" and problem.wants_proof) or (row.status == "saturated" and not problem.wants_proof)


# --- E ---------------------------------------------------------------------------------------------------------

@dataclasses.dataclass
class ERow:
    file: str
    status: str
    seconds: float
    generated: int = 0
    processed: int = 0
    peak_mb: float = 0.0
    cpu_seconds: float = 0.0


def run_eprover(problem: Problem, corpus: pathlib.Path, args) -> ERow:
    path = corpus / problem.file
    limit = int(round(args.timeout))
    cmd = ["eprover", "--auto", f"--soft-cpu-limit={limit}", f"--cpu-limit={limit + 2}", "--print-statistics",
           "-s", "--tptp3-format", path.name]
    # E's limit is CPU time: on a busy machine it needs far more wall-clock
    # time, and a kill would lose its statistics.
    done = run_limited(cmd, str(path.parent), 3 * args.timeout + 15, args.memory_mb)
    m = re.search(r"^# SZS status (\w+)", done.stdout, re.M)
    status = m.group(1) if m else ("Timeout" if done.returncode is None else "Error")

    def stat(name):
        s = re.search(rf"^# {name}\s*: (\d+)", done.stdout, re.M)
        return int(s.group(1)) if s else 0

    return ERow(problem.file, status, round(done.wall, 3), stat("Generated clauses"), stat("Processed clauses"),
                round(done.peak_kb / 1024, 1), round(done.cpu, 3))


def e_solved(problem: Problem, row: ERow) -> bool:
    return (row.status in PROOF_STATUSES and problem.wants_proof) or (
        row.status in MODEL_STATUSES and not problem.wants_proof)


# --- report ------------------------------------------------------------------------------------------------

def write_tsv(path: pathlib.Path, header: list[str], rows: list[list]) -> None:
    with open(path, "w", encoding="utf-8") as f:
        f.write("\t".join(header) + "\n")
        for r in rows:
            f.write("\t".join(str(c) for c in r) + "\n")


def wrong_answers(problems, krows) -> list[str]:
    lines = []
    for p in problems:
        r = krows[p.file]
        if r.status == "proof" and not p.wants_proof:
            lines.append(f"- UNSOUND: `{p.file}` ({p.status}): proof")
        elif r.status == "saturated" and p.wants_proof:
            lines.append(f"- INCOMPLETE: `{p.file}` ({p.status}): saturated after {r.iterations} iterations")
    return lines


def rate(generated: int, seconds: float) -> float:
    return generated / seconds if seconds > 0 else 0.0


def summary(problems, krows, erows, checks, args, wall) -> str:
    groups = sorted({p.group for p in problems}, key=lambda g: (g != "tptp", g))
    out = ["# kestrimund against E 2.6", ""]
    elapsed = f"{wall / 60:.1f} min elapsed; load average at the end {os.getloadavg()[0]:.1f}. " if wall else ""
    selection = f"{args.encoder}_{args.scorer}" if args.encoder else "age-weight (default, sel0)"
    out.append(f"{len(problems)} problems, {args.timeout:g} s each, {args.jobs} at once on a machine with "
               f"{os.cpu_count()} cores, address space {args.memory_mb or 'unlimited'} MiB per process; "
               f"selection: {selection}; {elapsed}E: `eprover --auto` (one strategy). kestrimund's limit is "
               "wall-clock time, E's CPU time: on a busy machine kestrimund gets less CPU within its limit, "
               "so the rates below use CPU seconds for both.")
    out.append("")
    out.append("Solved = a proof on a Theorem/Unsatisfiable problem, a saturation (E: Satisfiable/"
               "CounterSatisfiable) on a Satisfiable/CounterSatisfiable one.")
    out.append("")
    head = "| sub-corpus | problems | kestrimund proofs + saturations | E proofs + saturations | only kestrimund | only E | neither |"
    out += [head, "|" + " --- |" * 7]
    for g in groups + ["all"]:
        ps = [p for p in problems if g == "all" or p.group == g]
        kp = sum(1 for p in ps if p.wants_proof and k_solved(p, krows[p.file]))
        ks = sum(1 for p in ps if not p.wants_proof and k_solved(p, krows[p.file]))
        if erows:
            ep = sum(1 for p in ps if p.wants_proof and e_solved(p, erows[p.file]))
            es = sum(1 for p in ps if not p.wants_proof and e_solved(p, erows[p.file]))
            only_k = sum(1 for p in ps if k_solved(p, krows[p.file]) and not e_solved(p, erows[p.file]))
            only_e = sum(1 for p in ps if e_solved(p, erows[p.file]) and not k_solved(p, krows[p.file]))
            neither = sum(1 for p in ps if not e_solved(p, erows[p.file]) and not k_solved(p, krows[p.file]))
            e_cell = f"{ep} + {es} = {ep + es}"
        else:
            e_cell, only_k, only_e, neither = "-", "-", "-", "-"
        out.append(f"| {g} | {len(ps)} | {kp} + {ks} = {kp + ks} | {e_cell} | {only_k} | {only_e} | {neither} |")
    out.append("")
    if erows:
        # kestrimund's limit is wall-clock time and E's CPU time; on a busy
        # machine this count matches E's CPU to what kestrimund actually got.
        matched = [p for p in problems if e_solved(p, erows[p.file])
                   and erows[p.file].cpu_seconds <= max(krows[p.file].cpu_seconds, 0.05)]
        share = [krows[p.file].cpu_seconds / krows[p.file].seconds for p in problems
                 if krows[p.file].status == "resource_limit" and krows[p.file].seconds > 0]
        if share:
            out.append(f"CPU share: kestrimund's runs that reached the limit got {sum(share) / len(share):.2f} CPU "
                       f"seconds per wall-clock second on average. E solved {len(matched)} problems using no more "
                       "CPU time than kestrimund spent on the same problem (kestrimund: "
                       f"{sum(1 for p in problems if k_solved(p, krows[p.file]))}).")
            out.append("")
    if erows:
        unsolved = [p for p in problems if not k_solved(p, krows[p.file]) and not e_solved(p, erows[p.file])
                    and krows[p.file].generated > 0 and erows[p.file].generated > 0]
        kg = sum(krows[p.file].generated for p in unsolved)
        kc = sum(krows[p.file].cpu_seconds for p in unsolved)
        krun = sum(krows[p.file].run_seconds for p in unsolved)
        eg = sum(erows[p.file].generated for p in unsolved)
        ec = sum(erows[p.file].cpu_seconds for p in unsolved)
        ratios = sorted(rate(krows[p.file].generated, krows[p.file].cpu_seconds) /
                        max(rate(erows[p.file].generated, erows[p.file].cpu_seconds), 1e-9) for p in unsolved)
        out.append("## Generated clauses per second on the problems neither solves")
        out.append("")
        out.append(f"{len(unsolved)} problems that neither prover solved within the limit and on which both "
                   "generated clauses (CPU seconds of the whole process, loading included, for both):")
        out.append("")
        out.append("| prover | generated | CPU seconds | generated per second |")
        out.append("| --- | --- | --- | --- |")
        out.append(f"| kestrimund | {kg} | {kc:.1f} | {rate(kg, kc):,.0f} |")
        out.append(f"| E 2.6 | {eg} | {ec:.1f} | {rate(eg, ec):,.0f} |")
        out.append("")
        if ratios:
            med = ratios[len(ratios) // 2]
            out.append(f"Ratio kestrimund / E of the pooled rates: {rate(kg, kc) / max(rate(eg, ec), 1e-9):.3f}; "
                       f"median per-problem ratio {med:.3f}. kestrimund per wall-clock second of saturation "
                       f"alone: {rate(kg, krun):,.0f}.")
            out.append("")
    statuses = collections.Counter(r.status for r in krows.values())
    out.append("kestrimund outcomes: " + ", ".join(f"{k} {v}" for k, v in sorted(statuses.items())) + ".")
    if erows:
        estat = collections.Counter(r.status for r in erows.values())
        out.append("E outcomes: " + ", ".join(f"{k} {v}" for k, v in sorted(estat.items())) + ".")
    out.append("")
    if args.encoder:
        run = sum(r.run_seconds for r in krows.values())
        emb = sum(r.embed_seconds for r in krows.values())
        sco = sum(r.score_seconds for r in krows.values())
        out.append(f"Learned selection: embedding {100 * emb / max(run, 1e-9):.1f} % and scoring "
                   f"{100 * sco / max(run, 1e-9):.1f} % of the saturation time.")
        out.append("")
    out.append("## Wrong answers")
    out.append("")
    wrong = wrong_answers(problems, krows)
    out += wrong or ["None."]
    out.append("")
    if checks is not None:
        failed = [c for c in checks if not c.ok]
        proofs = len({c.problem for c in checks})
        out.append("## Proof checks")
        out.append("")
        out.append(f"{len(checks)} derived steps of {proofs} proofs checked with E (premises entail the step): "
                   f"{len(checks) - len(failed)} confirmed, {len(failed)} failed.")
        for c in failed[:50]:
            out.append(f"- `{c.problem}` step {c.step_id} ({c.rule}): {c.verdict}: `{c.clause}`")
        out.append("")
    return "\n".join(out)


def read_tsv(path: pathlib.Path) -> list[dict]:
    with open(path, encoding="utf-8") as f:
        header = f.readline().rstrip("\n").split("\t")
        return [dict(zip(header, line.rstrip("\n").split("\t"))) for line in f]


def typed(cls, row: dict):
    kwargs = {}
    for field in dataclasses.fields(cls):
        if field.name in row:
            kind = field.type if isinstance(field.type, str) else field.type.__name__
            value = row[field.name]
            kwargs[field.name] = int(value) if kind == "int" else float(value) if kind == "float" else value
    return cls(**kwargs)


def summarize_only(problems, outdir: pathlib.Path, args) -> int:
    krows = {r["file"]: typed(KRow, r) for r in read_tsv(outdir / "kestrimund.tsv")}
    erows = {r["file"]: typed(ERow, r) for r in read_tsv(outdir / "eprover.tsv")} if (outdir / "eprover.tsv").exists() else {}
    problems = [p for p in problems if p.file in krows and (not erows or p.file in erows)]
    checks = None
    if (outdir / "proof_checks.tsv").exists():
        checks = [proof_check.StepCheck(r["file"], int(r["step"]), r["rule"], r["clause"], r["verdict"])
                  for r in read_tsv(outdir / "proof_checks.tsv")]
    text = summary(problems, krows, erows, checks, args, 0.0)
    (outdir / "summary.md").write_text(text + "\n", encoding="utf-8")
    print(text)
    return 0


def main(argv=None) -> int:
    p = argparse.ArgumentParser(description="kestrimund and E 2.6 on the shared corpus")
    p.add_argument("--corpus-dir", default=str(default_corpus()))
    p.add_argument("--list", help="problems relative to the corpus directory, one a line (default: manifest.tsv)")
    p.add_argument("--limit", type=int, help="take N problems spread evenly over the list")
    p.add_argument("--timeout", type=float, default=10.0)
    p.add_argument("--memory-mb", type=int, default=3072, help="address-space limit per process (0: none)")
    p.add_argument("--kill-margin", type=float, default=15.0,
                   help="seconds past --timeout after which a kestrimund process is killed as hung")
    p.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)))
    p.add_argument("--out", default=str(REPO / "build" / "corpus-results"))
    p.add_argument("--build-dir", default=os.environ.get("KESTRIMUND_BUILD_DIR", str(REPO / "build" / "release")))
    p.add_argument("--encoder", help="learned selection, e.g. gcn")
    p.add_argument("--scorer", default="mlp")
    p.add_argument("--weights", help="directory of the model files")
    p.add_argument("--check-proofs", action="store_true", help="check every proof step with E")
    p.add_argument("--no-eprover", action="store_true", help="run kestrimund only")
    p.add_argument("--summarize-only", action="store_true", help="rewrite summary.md from the TSVs in --out")
    args = p.parse_args(argv)
    args.build_dir = str(pathlib.Path(args.build_dir).resolve())

    corpus = pathlib.Path(args.corpus_dir).resolve()
    problems = load_problems(corpus, args.list, args.limit)
    outdir = pathlib.Path(args.out)
    outdir.mkdir(parents=True, exist_ok=True)
    started = time.monotonic()

    def progress(name, i, n):
        if i % 25 == 0 or i == n:
            print(f"{name}: {i}/{n} ({time.monotonic() - started:.0f} s)", file=sys.stderr, flush=True)

    if args.summarize_only:
        return summarize_only(problems, outdir, args)

    krows: dict[str, KRow] = {}
    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for i, row in enumerate(pool.map(lambda pr: run_kestrimund(pr, corpus, args), problems), 1):
            krows[row.file] = row
            progress("kestrimund", i, len(problems))
    kfields = ["file", "status", "seconds", "iterations", "generated", "kept", "peak_mb", "cpu_seconds",
               "load_seconds", "run_seconds", "embed_seconds", "score_seconds", "error"]
    write_tsv(outdir / "kestrimund.tsv", kfields,
              [[getattr(krows[pr.file], k) for k in kfields] for pr in problems])

    erows: dict[str, ERow] = {}
    if not args.no_eprover:
        with ThreadPoolExecutor(max_workers=args.jobs) as pool:
            for i, row in enumerate(pool.map(lambda pr: run_eprover(pr, corpus, args), problems), 1):
                erows[row.file] = row
                progress("eprover", i, len(problems))
        efields = ["file", "status", "seconds", "generated", "processed", "peak_mb", "cpu_seconds"]
        write_tsv(outdir / "eprover.tsv", efields, [[getattr(erows[pr.file], k) for k in efields] for pr in problems])

    checks = None
    if args.check_proofs:
        proofs = {f: r.steps for f, r in krows.items() if r.status == "proof" and r.steps}
        checks = proof_check.check_proofs(proofs, args.jobs)
        write_tsv(outdir / "proof_checks.tsv", ["file", "step", "rule", "verdict", "clause"],
                  [[c.problem, c.step_id, c.rule, c.verdict, c.clause] for c in checks])
        with open(outdir / "proofs.json", "w", encoding="utf-8") as f:
            json.dump(proofs, f, ensure_ascii=False)

    text = summary(problems, krows, erows, checks, args, time.monotonic() - started)
    (outdir / "summary.md").write_text(text + "\n", encoding="utf-8")
    print(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
