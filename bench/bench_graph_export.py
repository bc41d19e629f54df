#!/usr/bin/env python3
"""Times clause graph export on 10,000 clauses against the same arrays built
in pure Python from get_clause_info data.

    KESTRIMUND_BUILD_DIR=build/release /usr/bin/python3 bench/bench_graph_export.py

The store is the outcome of a run on the group axioms with an unprovable
goal, stopped once it holds at least 10,000 clauses; the first 10,000 ids
are exported. Three timings, each the best of five:

- clauses_to_graphs: the ClauseGraphData objects of all ids in one call;
- clauses_to_graphs + arrays: the same, then edge_indices, node_features and
  node_types of every graph;
- Python from get_clause_info: get_clause_info of every id, the literal
  texts parsed back into trees, and the three NumPy arrays of each clause
  built from the node lists.

The Python arrays are checked against the module's before anything is timed.
"""
import re
import time

import numpy

from support import GROUP_WITHOUT_PROOF, kestrimund

CLAUSES = 10_000
ROLE_CODES = {"axiom": 0, "hypothesis": 1, "definition": 2, "negated_conjecture": 3, "derived": 4}
TOKEN = re.compile(r"\s*([(),]|[^(),\s]+)")

CLAUSE_ROOT, LITERAL, PREDICATE, FUNCTION, VARIABLE, CONSTANT = range(6)


def store_with_clauses(target):
    iterations = 20
    while True:
        state = kestrimund.ProofState()
        state.add_clauses_from_tptp(GROUP_WITHOUT_PROOF)
        state.run_saturation(timeout=600.0, max_iterations=iterations)
        if state.num_clauses() >= target:
            return state, iterations
        iterations += 4


class PythonGraph:
    """The node lists of one clause, grown in depth-first pre-order."""

    def __init__(self, age_feature, role_code):
        self.parents = []
        self.children = []
        self.types = [CLAUSE_ROOT]
        self.features = [[0.0, 0.0, 0.0, 0.0, age_feature, role_code, 0.0, 0.0]]

    def add(self, node_type, parent, depth):
        index = len(self.types)
        self.types.append(node_type)
        self.features.append([float(node_type), 0.0, 0.0, float(depth), 0.0, 0.0, 0.0, 0.0])
        self.parents.append(parent)
        self.children.append(index)
        return index

    def arrays(self):
        return (
            numpy.array([self.parents, self.children], dtype=numpy.int64).reshape(2, len(self.parents)),
            numpy.array(self.features, dtype=numpy.float32),
            numpy.array(self.types, dtype=numpy.uint8),
        )


def parse_term(tokens, at):
    """(name, arguments or None for a symbol without parentheses, next position)."""
    name = tokens[at]
    at += 1
    if at < len(tokens) and tokens[at] == "(":
        arguments = []
        at += 1
        if tokens[at] == ")":
            return name, arguments, at + 1
        while True:
            argument = parse_term(tokens, at)
            arguments.append(argument)
            at = argument[2]
            at += 1  # "," or ")"
            if tokens[at - 1] == ")":
                return name, arguments, at
    return name, None, at


def add_term(graph, term, variables, parent, depth, position):
    name, arguments, _ = term
    if arguments is None:
        node = graph.add(VARIABLE if name in variables else CONSTANT, parent, depth)
    else:
        node = graph.add(FUNCTION, parent, depth)
        graph.features[node][1] = float(len(arguments))
        for j, argument in enumerate(arguments):
            add_term(graph, argument, variables, node, depth + 1, j)
    graph.features[node][2] = float(position)


def python_graph(info, max_age):
    age = numpy.float32(info.age) / numpy.float32(max_age)
    graph = PythonGraph(float(min(age, numpy.float32(1))), float(ROLE_CODES[info.role]))
    variables = set(info.variables)
    for text in info.literal_strings:
        positive = not text.startswith("~")
        body = text if positive else text[1:]
        literal = graph.add(LITERAL, 0, 1)
        graph.features[literal][6] = 1.0 if positive else 0.0
        sides = body.split(" = ")
        if len(sides) == 2:  # an equality: left " = " right
            predicate = graph.add(PREDICATE, literal, 2)
            graph.features[predicate][1] = 2.0
            graph.features[predicate][7] = 1.0
            for i, side in enumerate(sides):
                add_term(graph, parse_term(TOKEN.findall(side), 0), variables, predicate, 3, i)
        else:
            _, arguments, _ = parse_term(TOKEN.findall(body), 0)
            arguments = arguments or []
            predicate = graph.add(PREDICATE, literal, 2)
            graph.features[predicate][1] = float(len(arguments))
            for i, argument in enumerate(arguments):
                add_term(graph, argument, variables, predicate, 3, i)
    return graph.arrays()


def python_export(state, ids):
    max_age = state.num_clauses()
    return [python_graph(state.get_clause_info(i), max_age) for i in ids]


def module_export(state, ids):
    return state.clauses_to_graphs(ids)


def module_export_with_arrays(state, ids):
    return [(g.edge_indices(), g.node_features(), g.node_types()) for g in state.clauses_to_graphs(ids)]


def timed(label, call, repeat=5):
    best = float("inf")
    for _ in range(repeat):
        started = time.perf_counter()
        call()
        best = min(best, time.perf_counter() - started)
    print(f"{label:<32} {best * 1000:9.1f} ms  (best of {repeat})")
    return best


def main():
    state, iterations = store_with_clauses(CLAUSES)
    ids = list(range(CLAUSES))
    nodes = sum(g.num_nodes() for g in state.clauses_to_graphs(ids))
    print(f"store: {state.num_clauses()} clauses after {iterations} iterations; "
          f"{CLAUSES} clauses exported, {nodes} nodes in all")

    for (edges, features, types), python in zip(module_export_with_arrays(state, ids), python_export(state, ids)):
        assert numpy.array_equal(edges, python[0]), "edge arrays differ"
        assert numpy.array_equal(features, python[1]), "feature arrays differ"
        assert numpy.array_equal(types, python[2]), "type arrays differ"

    graphs = timed("clauses_to_graphs", lambda: module_export(state, ids))
    arrays = timed("clauses_to_graphs + arrays", lambda: module_export_with_arrays(state, ids))
    python = timed("Python from get_clause_info", lambda: python_export(state, ids))
    print(f"speed-up of clauses_to_graphs:          {python / graphs:6.1f}x")
    print(f"speed-up of clauses_to_graphs + arrays: {python / arrays:6.1f}x")


if __name__ == "__main__":
    main()
