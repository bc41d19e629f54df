#pragma once

#include <string>
#include <vector>

#include "fol/clause.h"

namespace kestrimund {

// The clause text form: the one rendering used for display, deduplication,
// the subsumption index, the sentence model and Python.
std::string format_term(const TermBank& bank, TermId t);
std::string format_atom(const TermBank& bank, AtomId atom);
std::string format_literal(const TermBank& bank, const Literal& literal);
std::string format_clause(const TermBank& bank, const Clause& clause);
std::string format_literals(const TermBank& bank, std::span<const Literal> literals);

// Appending form, for building longer texts without temporaries.
void append_literal(std::string& out, const TermBank& bank, const Literal& literal);

// At least the length of the text of the literals as format_literals writes
// it, so that a writer can size its string once.
std::size_t text_bytes_bound(const TermBank& bank, std::span<const Literal> literals);

std::vector<std::string> literal_texts(const TermBank& bank, const Clause& clause);
std::vector<std::string> clause_texts(const TermBank& bank, const std::vector<Clause>& clauses);

inline constexpr std::string_view kEmptyClauseText = "\u22A5";
inline constexpr std::string_view kDisjunctionSeparator = " \u2228 ";

// The record-style rendering printed in failure reports.
std::string debug_term(const TermBank& bank, TermId t);
std::string debug_atom(const TermBank& bank, AtomId atom);
void append_debug_name(std::string& out, std::string_view name);

}  // namespace kestrimund
