#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace pondara::installer {

struct EntryLine {
  enum class Status { ok, end_of_input, too_long };
  Status status = Status::ok;
  std::string text;  // without its line end
};

// Reads one line of at most `max_chars` characters. Only a real line end (LF or CRLF) is
// removed, so a last line without one keeps all its characters. The rest of an overlong
// line is consumed, so the next read starts on the next line.
EntryLine read_entry_line(std::FILE* in, std::size_t max_chars);

}  // namespace pondara::installer
