#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "python_bindings/proof_store.h"

namespace kestrimund::python {

// The structured trace: the whole store as nested records that a training
// pipeline turns into graphs or strings later, without the prover.
struct TraceTerm;
struct TraceVariable {
  std::string name;
};
struct TraceConstant {
  std::string name;
};
struct TraceFunction {
  std::string name;
  std::vector<TraceTerm> args;
};
struct TraceTerm {
  std::variant<TraceVariable, TraceConstant, TraceFunction> node;
};

struct TraceAtom {
  std::string predicate;
  std::vector<TraceTerm> args;
};

struct TraceLiteral {
  bool polarity;
  TraceAtom atom;
};

struct StructuredTraceEntry {
  std::vector<TraceLiteral> literals;
  std::uint8_t label = 0;
  std::uint64_t age = 0;
  std::string role;
  std::vector<std::uint64_t> parents;
  std::string rule;
};

struct StructuredTrace {
  bool proof_found = false;
  double time_seconds = 0;
  std::vector<StructuredTraceEntry> clauses;
};

TraceTerm trace_term(const TermBank& bank, TermId term);
std::vector<TraceTerm> trace_terms(const TermBank& bank, std::span<const TermId> terms);
TraceLiteral trace_literal(const TermBank& bank, const Literal& literal);
StructuredTraceEntry make_trace_entry(const TermBank& bank, const Clause& clause, std::uint8_t label,
                                      std::vector<std::uint64_t> parents, std::string rule);
std::vector<StructuredTraceEntry> collect_trace_entries(const ProofStore& store);
StructuredTrace build_structured_trace(const ProofStore& store, double time_seconds);
std::string write_structured_trace(const StructuredTrace& trace);

}  // namespace kestrimund::python
