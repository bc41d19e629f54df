#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "fol/result.h"
#include "parser/tptp.h"

namespace kestrimund {

// The reason given for a text that is not UTF-8 (an external contract).
inline constexpr std::string_view kInvalidUtf8 = "stream did not contain valid UTF-8";

// The most bytes an included file may have. At its peak the loader holds
// about eight bytes per byte of text (the text, its statements, the terms
// and the clauses built from them), so a file longer than an eighth of the
// memory the process may use (the physical memory, lowered by the address
// space and data segment limits) cannot be loaded: reading stops there
// rather than taking the memory.
std::size_t include_file_byte_limit();

// The whole content of the regular file at `path` as UTF-8 text, or the
// reason it cannot be had. Anything but a regular file (a directory, a FIFO,
// a device, a terminal) is refused before it is opened, so that reading
// never waits for a writer or runs without end; a file longer than
// `max_bytes`, a read error, running out of memory and text that is not
// UTF-8 fail the whole read. Past the deadline reading stops and fails.
Result<std::string> read_include_file(const std::filesystem::path& path, std::size_t max_bytes, LoadDeadline deadline);

}  // namespace kestrimund
