#include "python_bindings/structured_trace.h"

#include <unordered_map>

#include "python_bindings/proof_queries.h"
#include "saturation/json_writer.h"

namespace kestrimund::python {

namespace {

struct StepSummary {
  std::vector<std::uint64_t> parents;
  std::string rule;
};

void write_trace_terms(JsonWriter& json, const std::vector<TraceTerm>& terms);

void write_trace_term(JsonWriter& json, const TraceTerm& term) {
  json.begin_object().key("type");
  if (const auto* variable = std::get_if<TraceVariable>(&term.node)) {
    json.string("Variable").key("name").string(variable->name);
  } else if (const auto* constant = std::get_if<TraceConstant>(&term.node)) {
    json.string("Constant").key("name").string(constant->name);
  } else {
    const auto& function = std::get<TraceFunction>(term.node);
    json.string("Function").key("name").string(function.name).key("args");
    write_trace_terms(json, function.args);
  }
  json.end_object();
}

void write_trace_terms(JsonWriter& json, const std::vector<TraceTerm>& terms) {
  json.begin_array();
  for (const TraceTerm& term : terms) write_trace_term(json, term);
  json.end_array();
}

StructuredTraceEntry structured_trace_entry(const TermBank& bank, const Clause& clause, std::uint64_t id,
                                            const ClauseIdSet& proof_set,
                                            const std::unordered_map<std::uint64_t, StepSummary>& steps) {
  const std::uint8_t label = proof_set.contains(id) ? 1 : 0;
  const auto found = steps.find(id);
  if (found == steps.end()) return make_trace_entry(bank, clause, label, {}, {});
  return make_trace_entry(bank, clause, label, found->second.parents, found->second.rule);
}

}  // namespace

TraceTerm trace_term(const TermBank& bank, TermId term) {
  const TermNode& node = bank.node(term);
  std::string name(bank.names().text(node.name));
  switch (node.kind) {
    case TermKind::Variable:
      return TraceTerm{TraceVariable{std::move(name)}};
    case TermKind::Constant:
      return TraceTerm{TraceConstant{std::move(name)}};
    default:
      return TraceTerm{TraceFunction{std::move(name), trace_terms(bank, bank.args(term))}};
  }
}

std::vector<TraceTerm> trace_terms(const TermBank& bank, std::span<const TermId> terms) {
  std::vector<TraceTerm> out;
  out.reserve(terms.size());
  for (TermId term : terms) out.push_back(trace_term(bank, term));
  return out;
}

TraceLiteral trace_literal(const TermBank& bank, const Literal& literal) {
  return TraceLiteral{literal.polarity,
                      TraceAtom{std::string(bank.name_text(literal.atom)), trace_terms(bank, bank.args(literal.atom))}};
}

StructuredTraceEntry make_trace_entry(const TermBank& bank, const Clause& clause, std::uint8_t label,
                                      std::vector<std::uint64_t> parents, std::string rule) {
  StructuredTraceEntry entry;
  entry.literals.reserve(clause.literals.size());
  for (const Literal& literal : clause.literals) entry.literals.push_back(trace_literal(bank, literal));
  entry.label = label;
  entry.age = clause.age;
  entry.role = std::string(role_name(clause.role));
  entry.parents = std::move(parents);
  entry.rule = std::move(rule);
  return entry;
}

std::vector<StructuredTraceEntry> collect_trace_entries(const ProofStore& store) {
  ClauseIdSet proof_set;
  for (const auto& [id, in_proof] : compute_proof_labels(store)) {
    if (in_proof) proof_set.insert(id);
  }
  std::unordered_map<std::uint64_t, StepSummary> steps;
  steps.reserve(store.proof_steps.size());
  for (const ProofStepValue& step : store.proof_steps) {
    steps.emplace(step.clause_id, StepSummary{step.parent_ids, step.rule_name});
  }
  std::vector<StructuredTraceEntry> entries;
  entries.reserve(store.clauses.size());
  for (std::size_t id = 0; id < store.clauses.size(); ++id) {
    entries.push_back(structured_trace_entry(*store.bank, store.clauses[id], id, proof_set, steps));
  }
  return entries;
}

StructuredTrace build_structured_trace(const ProofStore& store, double time_seconds) {
  StructuredTrace trace;
  trace.time_seconds = time_seconds;
  trace.clauses = collect_trace_entries(store);
  for (const Clause& clause : store.clauses) {
    if (clause.literals.empty()) trace.proof_found = true;
  }
  return trace;
}

std::string write_structured_trace(const StructuredTrace& trace) {
  JsonWriter json;
  json.begin_object();
  json.key("proof_found").boolean(trace.proof_found);
  json.key("time_seconds").floating(trace.time_seconds);
  json.key("clauses").begin_array();
  for (const StructuredTraceEntry& entry : trace.clauses) {
    json.begin_object().key("literals").begin_array();
    for (const TraceLiteral& literal : entry.literals) {
      json.begin_object().key("polarity").boolean(literal.polarity);
      json.key("atom").begin_object().key("predicate").string(literal.atom.predicate);
      if (!literal.atom.args.empty()) {
        json.key("args");
        write_trace_terms(json, literal.atom.args);
      }
      json.end_object().end_object();
    }
    json.end_array();
    json.key("label").unsigned_integer(entry.label);
    json.key("age").unsigned_integer(entry.age);
    json.key("role").string(entry.role);
    if (!entry.parents.empty()) {
      json.key("parents").begin_array();
      for (std::uint64_t parent : entry.parents) json.unsigned_integer(parent);
      json.end_array();
    }
    if (!entry.rule.empty()) json.key("rule").string(entry.rule);
    json.end_object();
  }
  json.end_array().end_object();
  return json.take();
}

}  // namespace kestrimund::python
