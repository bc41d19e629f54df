#include "python_bindings/structured_trace.h"

#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "fol/internal_error.h"
#include "python_bindings/proof_queries.h"
#include "saturation/json_writer.h"

namespace kestrimund::python {

namespace {

// Hash-consing makes every repeated subterm the same node, and a node's
// text never changes, so the first text of each term or atom is kept as a
// range of the output and copied on every later occurrence. Terms are
// walked with an explicit stack: a deep term must not exhaust the stack of
// the calling thread.
class TraceTermWriter {
 public:
  TraceTermWriter(const TermBank& bank, JsonWriter& json)
      : bank_(bank), json_(json), written_(bank.term_count()), lengths_(bank.term_count(), 0) {}

  // The length of the text write(root) gives, so that the caller can size
  // the output once. Every node's length is kept and checked against the
  // text when it is written.
  std::size_t text_length(TermId root) {
    if (lengths_.at(root.index) != 0) return lengths_[root.index];
    std::vector<TermId> pending{root};
    while (!pending.empty()) {
      const TermId term = pending.back();
      const TermNode& node = bank_.node(term);
      if (lengths_[term.index] != 0) {
        pending.pop_back();
        continue;
      }
      std::size_t length = own_length(term);
      bool args_known = true;
      for (std::uint32_t i = 0; i < node.arity; ++i) {
        const std::size_t arg_length = lengths_.at(node.args[i].index);
        if (arg_length == 0) {
          pending.push_back(node.args[i]);
          args_known = false;
        }
        length += arg_length + (i == 0 ? 0 : 1);
      }
      if (!args_known) continue;
      lengths_[term.index] = length;
      pending.pop_back();
    }
    return lengths_[root.index];
  }

  // The term, or with an atom its {"predicate":..,"args":..} record.
  void write(TermId root) {
    if (write_again(root)) return;
    open(root);
    while (!frames_.empty()) {
      Frame& frame = frames_.back();
      const TermNode& node = bank_.node(frame.term);
      if (frame.next_arg < node.arity) {
        const TermId arg = node.args[frame.next_arg++];
        if (!write_again(arg)) open(arg);  // invalidates `frame`
        continue;
      }
      close(frame);
      frames_.pop_back();
    }
  }

 private:
  struct Frame {
    TermId term;
    std::uint32_t next_arg;
    std::size_t start;
  };
  struct TextRange {
    std::size_t start = 0;
    std::uint32_t length = 0;  // 0: not written yet
  };

  bool write_again(TermId term) {
    const TextRange range = written_.at(term.index);
    if (range.length == 0) return false;
    json_.raw_value(std::string_view(json_.text()).substr(range.start, range.length));
    return true;
  }

  // Writes the record up to its arguments; a leaf is complete at once.
  void open(TermId term) {
    const TermNode& node = bank_.node(term);
    const std::string_view name = bank_.names().text(node.name);
    json_.begin_object();
    const std::size_t start = json_.size() - 1;
    switch (node.kind) {
      case TermKind::Variable:
        json_.key("type").string("Variable").key("name").string(name);
        break;
      case TermKind::Constant:
        json_.key("type").string("Constant").key("name").string(name);
        break;
      case TermKind::Function:
        json_.key("type").string("Function").key("name").string(name).key("args").begin_array();
        break;
      case TermKind::Atom:
        json_.key("predicate").string(name);
        if (node.arity != 0) json_.key("args").begin_array();
        break;
    }
    const Frame frame{term, 0, start};
    if (node.kind == TermKind::Variable || node.kind == TermKind::Constant) {
      close(frame);
    } else {
      frames_.push_back(frame);
    }
  }

  void close(const Frame& frame) {
    const TermNode& node = bank_.node(frame.term);
    if (node.kind == TermKind::Function || (node.kind == TermKind::Atom && node.arity != 0)) json_.end_array();
    json_.end_object();
    const std::size_t length = json_.size() - frame.start;
    if (lengths_[frame.term.index] != 0 && lengths_[frame.term.index] != length) {
      throw InternalError("structured trace text of a term differs from its measured length");
    }
    if (length <= std::numeric_limits<std::uint32_t>::max()) {
      written_[frame.term.index] = TextRange{frame.start, static_cast<std::uint32_t>(length)};
    }
  }

  // The node's text without its arguments' texts and the commas between them.
  std::size_t own_length(TermId term) {
    static constexpr std::string_view kLeafVariable = R"({"type":"Variable","name":})";
    static constexpr std::string_view kLeafConstant = R"({"type":"Constant","name":})";
    static constexpr std::string_view kFunction = R"({"type":"Function","name":,"args":[]})";
    static constexpr std::string_view kAtom = R"({"predicate":})";
    static constexpr std::string_view kAtomArgs = R"(,"args":[])";
    const TermNode& node = bank_.node(term);
    escaped_name_.clear();
    append_json_string(escaped_name_, bank_.names().text(node.name));
    const std::size_t name = escaped_name_.size();
    switch (node.kind) {
      case TermKind::Variable: return kLeafVariable.size() + name;
      case TermKind::Constant: return kLeafConstant.size() + name;
      case TermKind::Function: return kFunction.size() + name;
      case TermKind::Atom: return kAtom.size() + name + (node.arity != 0 ? kAtomArgs.size() : 0);
    }
    throw InternalError("term node of unknown kind");
  }

  const TermBank& bank_;
  JsonWriter& json_;
  std::vector<TextRange> written_;   // by term index
  std::vector<std::size_t> lengths_; // by term index; 0: not measured
  std::string escaped_name_;
  std::vector<Frame> frames_;
};

// Per clause id, whether the clause is in the proof.
std::vector<bool> proof_membership(const ProofStore& store) {
  std::vector<bool> in_proof(store.clauses.size(), false);
  for (const auto& [id, member] : compute_proof_labels(store)) {
    if (member && id < in_proof.size()) in_proof[id] = true;
  }
  return in_proof;
}

// Per clause id, its first recorded step or null.
std::vector<const ProofStepValue*> first_steps(const ProofStore& store) {
  std::vector<const ProofStepValue*> steps(store.clauses.size(), nullptr);
  for (const ProofStepValue& step : store.proof_steps) {
    if (step.clause_id < steps.size() && steps[step.clause_id] == nullptr) steps[step.clause_id] = &step;
  }
  return steps;
}

// Room for a clause record besides its literals' atoms and its role and
// rule names: the keys, the brackets, the two numbers and the commas.
constexpr std::size_t kClauseRecordRoom = 96;
constexpr std::size_t kLiteralRecordRoom = 32;
constexpr std::size_t kParentRoom = 21;

}  // namespace

std::string structured_trace_json(const ProofStore& store, double time_seconds) {
  const TermBank& bank = *store.bank;
  const std::vector<bool> in_proof = proof_membership(store);
  const std::vector<const ProofStepValue*> steps = first_steps(store);
  JsonWriter json;
  TraceTermWriter terms(bank, json);
  // One buffer for the whole text: atoms are measured exactly, the rest of
  // each record is bounded from above.
  bool proof_found = false;
  std::size_t capacity = 128;
  for (std::size_t id = 0; id < store.clauses.size(); ++id) {
    const Clause& clause = store.clauses[id];
    if (clause.literals.empty()) proof_found = true;
    capacity += kClauseRecordRoom + 2 * role_name(clause.role).size();
    for (const Literal& literal : clause.literals) capacity += kLiteralRecordRoom + terms.text_length(literal.atom);
    if (const ProofStepValue* step = steps[id]) {
      capacity += kParentRoom * step->parent_ids.size() + 2 * step->rule_name.size();
    }
  }
  json.reserve(capacity);
  json.begin_object();
  json.key("proof_found").boolean(proof_found);
  json.key("time_seconds").floating(time_seconds);
  json.key("clauses").begin_array();
  for (std::size_t id = 0; id < store.clauses.size(); ++id) {
    const Clause& clause = store.clauses[id];
    json.begin_object().key("literals").begin_array();
    for (const Literal& literal : clause.literals) {
      if (bank.kind(literal.atom) != TermKind::Atom) throw InternalError("literal over a term that is not an atom");
      json.begin_object().key("polarity").boolean(literal.polarity).key("atom");
      terms.write(literal.atom);
      json.end_object();
    }
    json.end_array();
    json.key("label").unsigned_integer(in_proof[id] ? 1 : 0);
    json.key("age").unsigned_integer(clause.age);
    json.key("role").string(role_name(clause.role));
    if (const ProofStepValue* step = steps[id]) {
      if (!step->parent_ids.empty()) {
        json.key("parents").begin_array();
        for (std::uint64_t parent : step->parent_ids) json.unsigned_integer(parent);
        json.end_array();
      }
      if (!step->rule_name.empty()) json.key("rule").string(step->rule_name);
    }
    json.end_object();
  }
  json.end_array().end_object();
  return json.take();
}

}  // namespace kestrimund::python
