"""Checks the steps of a kestrimund proof one by one with E.

A proof step is a dict as prove_one.py writes it: ``id``, ``rule``,
``parents`` (ids), ``literals`` (the literal texts of the clause) and
``variables`` (the clause's variable names). For each derived step a small
TPTP problem is written: the premises as universally closed axioms and the
step's clause as the conjecture. E must answer Theorem (or
ContradictoryAxioms, which also means the premises entail the clause: E says
so when the conjecture was not needed, as for the empty clause).

The clause text names variables and symbols alike, and a quoted TPTP name
such as 'E' comes back unquoted, so the variable list of each clause decides
which names are variables; every other name is a symbol and is quoted unless
it is a TPTP lower word.
"""
from __future__ import annotations

import dataclasses
import os
import re
import subprocess
import tempfile
from concurrent.futures import ThreadPoolExecutor
from typing import Iterable, Sequence

ENTAILED = ("Theorem", "ContradictoryAxioms")
INPUT_RULES = ("Input", "input")

_LOWER_WORD = re.compile(r"[a-z][A-Za-z0-9_]*\Z")
_UPPER_WORD = re.compile(r"[A-Z][A-Za-z0-9_]*\Z")
_DEFINED = {"$true", "$false"}


class ClauseTextError(ValueError):
    pass


@dataclasses.dataclass(frozen=True)
class Term:
    name: str
    args: tuple["Term", ...] | None  # None: written without parentheses


class _Reader:
    """Reads one literal text: ["~"] (term " = " term | name["(" terms ")"])."""

    def __init__(self, text: str):
        self.text = text
        self.pos = 0

    def error(self, what: str) -> ClauseTextError:
        return ClauseTextError(f"{what} at {self.pos} in {self.text!r}")

    def name(self) -> str:
        start = self.pos
        while self.pos < len(self.text):
            c = self.text[self.pos]
            if c in "(),":
                break
            if self.text.startswith(" = ", self.pos):
                break
            self.pos += 1
        if self.pos == start:
            raise self.error("name expected")
        return self.text[start:self.pos]

    def term(self) -> Term:
        name = self.name()
        if self.pos < len(self.text) and self.text[self.pos] == "(":
            self.pos += 1
            args: list[Term] = []
            if self.text.startswith(")", self.pos):
                self.pos += 1
                return Term(name, ())
            while True:
                args.append(self.term())
                if self.text.startswith(",", self.pos):
                    self.pos += 1
                    continue
                if self.text.startswith(")", self.pos):
                    self.pos += 1
                    return Term(name, tuple(args))
                raise self.error("',' or ')' expected")
        return Term(name, None)


def parse_literal(text: str) -> tuple[bool, Term, Term | None]:
    """Returns (positive, left, right); right is None unless the literal is an equation."""
    positive = not text.startswith("~")
    reader = _Reader(text[0 if positive else 1:])
    left = reader.term()
    right = None
    if reader.text.startswith(" = ", reader.pos):
        reader.pos += 3
        right = reader.term()
    if reader.pos != len(reader.text):
        raise reader.error("end of literal expected")
    return positive, left, right


class _Namer:
    """Maps the prover's names to TPTP names, variables to upper words."""

    def __init__(self, variables: Iterable[str]):
        self.variables: dict[str, str] = {}
        taken = set()
        for v in sorted(variables):
            if _UPPER_WORD.match(v) and v not in taken:
                self.variables[v] = v
                taken.add(v)
        for v in sorted(variables):
            if v in self.variables:
                continue
            base = "V" + re.sub(r"[^A-Za-z0-9_]", "_", v)
            candidate, n = base, 0
            while candidate in taken:
                n += 1
                candidate = f"{base}_{n}"
            self.variables[v] = candidate
            taken.add(candidate)

    @staticmethod
    def symbol(name: str) -> str:
        if _LOWER_WORD.match(name) or name in _DEFINED:
            return name
        return "'" + name.replace("\\", "\\\\").replace("'", "\\'") + "'"

    def term(self, t: Term) -> str:
        if not t.args:
            if t.args is None and t.name in self.variables:
                return self.variables[t.name]
            return self.symbol(t.name)
        return self.symbol(t.name) + "(" + ",".join(self.term(a) for a in t.args) + ")"


def tptp_clause(literals: Sequence[str], variables: Iterable[str]) -> tuple[str, list[str]]:
    """The clause as a TPTP fof body (disjunction, or $false) and its TPTP variables."""
    namer = _Namer(variables)
    parts = []
    for text in literals:
        positive, left, right = parse_literal(text)
        if right is not None:
            parts.append(f"{namer.term(left)} {'=' if positive else '!='} {namer.term(right)}")
        else:
            atom = namer.term(left)
            parts.append(atom if positive else "~" + atom)
    body = "(" + " | ".join(parts) + ")" if parts else "$false"
    return body, sorted(set(namer.variables.values()))


def closed(body: str, variables: Sequence[str]) -> str:
    return f"![{','.join(variables)}]: {body}" if variables else body


def step_problem(step: dict, premises: Sequence[dict]) -> str:
    lines = []
    for p in premises:
        body, vs = tptp_clause(p["literals"], p["variables"])
        lines.append(f"fof(premise_{p['id']}, axiom, {closed(body, vs)}).")
    body, vs = tptp_clause(step["literals"], step["variables"])
    lines.append(f"fof(step_{step['id']}, conjecture, {closed(body, vs)}).")
    return "\n".join(lines) + "\n"


def wall_clock_guard(cpu_limit: int) -> int:
    """Seconds after which a stuck E is killed. E stops itself after cpu_limit
    seconds of processor time, which a loaded machine may spread over many
    more seconds of wall clock: the guard is only there against a hang."""
    return max(120, 20 * cpu_limit)


def run_eprover(problem: str, cpu_limit: int = 5) -> str:
    """E's SZS status for a TPTP problem text; Error when it names none."""
    with tempfile.NamedTemporaryFile("w", suffix=".p", delete=False, encoding="utf-8") as f:
        f.write(problem)
        path = f.name
    try:
        try:
            out = subprocess.run(["eprover", "--auto", f"--cpu-limit={cpu_limit}", "-s", "--tptp3-format", path],
                                 capture_output=True, text=True, timeout=wall_clock_guard(cpu_limit)).stdout
        except subprocess.TimeoutExpired:
            return "Timeout"
        m = re.search(r"^# SZS status (\w+)", out, re.M)
        return m.group(1) if m else "Error"
    finally:
        os.unlink(path)


@dataclasses.dataclass
class StepCheck:
    problem: str
    step_id: int
    rule: str
    clause: str
    verdict: str  # E's status, or "Error: ..." when the step could not be written

    @property
    def ok(self) -> bool:
        return self.verdict in ENTAILED


def derived_steps(steps: Sequence[dict]) -> list[dict]:
    return [s for s in steps if s["rule"] not in INPUT_RULES]


def check_step(problem: str, step: dict, by_id: dict[int, dict], cpu_limit: int = 5) -> StepCheck:
    clause = " ∨ ".join(step["literals"]) or "⊥"
    try:
        premises = [by_id[p] for p in dict.fromkeys(step["parents"])]
        text = step_problem(step, premises)
    except (KeyError, ClauseTextError) as e:
        return StepCheck(problem, step["id"], step["rule"], clause, f"Error: {e}")
    return StepCheck(problem, step["id"], step["rule"], clause, run_eprover(text, cpu_limit))


def check_proofs(proofs: dict[str, Sequence[dict]], jobs: int, cpu_limit: int = 5) -> list[StepCheck]:
    """Checks every derived step of every proof, `jobs` E runs at a time."""
    tasks = []
    for problem, steps in proofs.items():
        by_id = {s["id"]: s for s in steps}
        tasks += [(problem, s, by_id) for s in derived_steps(steps)]
    with ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        return list(pool.map(lambda t: check_step(*t, cpu_limit=cpu_limit), tasks))
