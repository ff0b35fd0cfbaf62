#include "installer/line_input.h"

namespace pondara::installer {

EntryLine read_entry_line(std::FILE* in, std::size_t max_chars) {
  EntryLine line;
  // Room for one carriage return beyond the limit, so that a CRLF line of exactly
  // `max_chars` characters is not mistaken for an overlong one.
  const std::size_t keep = max_chars + 1;
  bool overflow = false;
  bool saw_any = false;
  bool saw_line_end = false;
  int c = 0;
  while ((c = std::fgetc(in)) != EOF) {
    saw_any = true;
    if (c == '\n') {
      saw_line_end = true;
      break;
    }
    if (line.text.size() < keep) {
      line.text.push_back(static_cast<char>(c));
    } else {
      overflow = true;
    }
  }
  if (!saw_any) {
    line.status = EntryLine::Status::end_of_input;
    return line;
  }
  if (saw_line_end && !overflow && !line.text.empty() && line.text.back() == '\r') {
    line.text.pop_back();
  }
  if (overflow || line.text.size() > max_chars) {
    line.status = EntryLine::Status::too_long;
    line.text.clear();
  }
  return line;
}

}  // namespace pondara::installer
