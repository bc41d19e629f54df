#pragma once

// What fuzzing of the loader starts from, shared by the mutation test and
// the libFuzzer entry point: statements of every kind and layout the reader
// knows, and include files of every kind that has broken reading before.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <system_error>

namespace kestrimund::testing {

inline constexpr const char* kTptpFuzzSeeds[] = {
    "cnf(a, axiom, p(X) | ~q(X, f(Y, a)) | X = g(Y) | a != b).",
    "cnf('quoted name', negated_conjecture, ( ~ $true | $false | \"d\\\"o\" = \"e\" )).",
    "fof(ax1, axiom, ! [X, Y] : (p(X, Y) => ? [Z] : (q(Z) & r(X, Z)))).",
    "fof(ax2, hypothesis, (a <=> (b <~> ? [X] : s(X))) | ~ (c ~& d) | (e ~| f) | g <= h).",
    "fof(c, conjecture, ? [X] : (p(X) & X != f(X)), inference(r, [status(thm)], [a, 'b]'])).",
    "fof(12, lemma, 'it''s'(a) & '\\'q'(\"x\") & $true & ~ $false, file('a.p', x), [list]).",
    "include('a.ax').",
    "include('b.ax').\n% comment\ncnf(x, axiom, \xC3\x84x = \xC3\xA4x).",
    "tff(t, type, p: $i > $o).\nthf(h, axiom, p).",
    "fof(nested, axiom, ((((p)))) & ~~~~q & ![X]:![Y]:?[Z]:(f(g(h(X))) = Z)).",
    // Layouts: statements sharing lines, comments after full stops and
    // inside statements, quotes holding "%" and ").", CRLF, a byte-order mark.
    "cnf(a,axiom,p). % c\ntff(x,type,t:$o). cnf(b,axiom,'%q'). % 'it''s\r\nfof(f,axiom,p % c\n & q).",
    "\uFEFFcnf(c,axiom,\"d).\" = e).cnf(d,axiom,'p).'(X)). % \"\r\n",
    // Includes that must fail at once: a FIFO without a writer, endless and
    // unreadable files, a directory, standard input.
    "include('fifo.ax').\ncnf(a,axiom,p).",
    "include('zero.ax'). include('/dev/zero'). include('/dev/stdin').",
    "include('mem.ax').\ninclude('dir.ax').",
};

// Writes the files the include seeds name into `dir`: a.ax includes
// itself, b.ax is not UTF-8, and the rest are not regular files or cannot
// be read.
inline void write_include_fixtures(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir / "dir.ax");
  std::ofstream(dir / "a.ax") << "cnf(a1, axiom, p(a)).\nfof(a2, conjecture, ?[X]: p(X)).\ninclude('a.ax').\n";
  std::ofstream(dir / "b.ax", std::ios::binary) << "cnf(b1, axiom, \xFF).\n";
  ::mkfifo((dir / "fifo.ax").c_str(), 0600);
  std::error_code ec;
  std::filesystem::create_symlink("/dev/zero", dir / "zero.ax", ec);
  std::filesystem::create_symlink("/proc/self/mem", dir / "mem.ax", ec);
}

}  // namespace kestrimund::testing
