#include "delimited.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "error.h"
#include "text.h"
#include "text_reader.h"
#include "whole_file.h"

namespace pondara {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// One line of the text, or more when a quoted field holds line ends.
struct Record {
  long line = 0;  // where it starts
  std::vector<std::string> fields;
  bool blank = true;  // nothing but blanks: no delimiter, no quote, no text
};

// What makes a record unreadable, and where.
struct Fault {
  enum Kind { none, open_quote, after_quote } kind = none;
  long line = 0;
  int field = 0;
};

// Walks the text record by record. It reports a fault instead of throwing, so that the
// delimiter can be chosen by reading the header line with each candidate in turn.
class Scanner {
 public:
  Scanner(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {}

  bool done() const { return at_ >= text_.size(); }

  // The next record, the text moved past its line end; on a fault the record is partial.
  Record next(Fault& fault) {
    Record record;
    record.line = line_;
    for (;;) {
      std::size_t start = at_;
      while (start < text_.size() && is_blank(text_[start]) && text_[start] != delimiter_) ++start;
      if (start < text_.size() && text_[start] == '"') {
        at_ = start;
        record.blank = false;
        record.fields.push_back(quoted_field(static_cast<int>(record.fields.size()) + 1, fault));
        if (fault.kind != Fault::none) return record;
      } else {
        record.fields.push_back(plain_field());
        if (!record.fields.back().empty()) record.blank = false;
      }
      if (at_ < text_.size() && text_[at_] == delimiter_) {
        ++at_;
        record.blank = false;
        continue;
      }
      break;
    }
    // At a line end (a CR of a CRLF, or a LF) or the end of the text.
    if (at_ < text_.size() && text_[at_] == '\r') ++at_;
    if (at_ < text_.size() && text_[at_] == '\n') ++at_;
    ++line_;
    return record;
  }

 private:
  // A CR counts as part of a line end only before a LF or at the end of the text.
  bool at_line_end(std::size_t i) const {
    return text_[i] == '\n' ||
           (text_[i] == '\r' && (i + 1 == text_.size() || text_[i + 1] == '\n'));
  }

  std::string plain_field() {
    const std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] != delimiter_ && !at_line_end(at_)) ++at_;
    return trim(text_.substr(start, at_ - start));
  }

  // From the opening quote at at_ to past the blanks after the closing one.
  std::string quoted_field(int field, Fault& fault) {
    const long opened = line_;
    std::string value;
    ++at_;
    for (;;) {
      if (at_ >= text_.size()) {
        fault = {Fault::open_quote, opened, field};
        return value;
      }
      const char c = text_[at_++];
      if (c == '"') {
        if (at_ < text_.size() && text_[at_] == '"') {
          value += '"';
          ++at_;
          continue;
        }
        break;
      }
      if (c == '\n') ++line_;
      value += c;
    }
    while (at_ < text_.size() && is_blank(text_[at_]) && text_[at_] != delimiter_) ++at_;
    if (at_ < text_.size() && text_[at_] != delimiter_ && !at_line_end(at_)) {
      fault = {Fault::after_quote, line_, field};
    }
    return value;
  }

  std::string_view text_;
  char delimiter_;
  std::size_t at_ = 0;
  long line_ = 1;
};

// The candidate that splits the first non-blank line into the most fields.
char delimiter_of(std::string_view text, std::string_view candidates) {
  char best = candidates.empty() ? ',' : candidates.front();
  std::size_t most = 1;
  for (const char candidate : candidates) {
    Scanner scanner(text, candidate);
    Fault fault;
    Record header;
    while (!scanner.done() && header.blank) header = scanner.next(fault);
    if (fault.kind == Fault::none && header.fields.size() > most) {
      best = candidate;
      most = header.fields.size();
    }
  }
  return best;
}

[[noreturn]] void throw_fault(const Fault& fault, const std::string& path) {
  if (fault.kind == Fault::open_quote) {
    throw Error("a quoted field is not closed (its quote opens here)", path, fault.line,
                fault.field);
  }
  throw Error("text after a closing quote", path, fault.line, fault.field);
}

}  // namespace

DelimitedTable parse_delimited(std::string_view text, const std::string& path,
                               const DelimitedOptions& options) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  DelimitedTable table;
  table.path = path;
  table.delimiter =
      options.delimiter != 0 ? options.delimiter : delimiter_of(text, options.candidates);

  Scanner scanner(text, table.delimiter);
  while (!scanner.done()) {
    Fault fault;
    Record record = scanner.next(fault);
    if (fault.kind != Fault::none) throw_fault(fault, path);
    if (record.blank) continue;
    if (table.header_line == 0) {
      table.header_line = record.line;
      table.header = std::move(record.fields);
      continue;
    }
    if (options.same_width && record.fields.size() != table.header.size()) {
      // The first field too many, or the first one missing.
      throw Error("this row has " + std::to_string(record.fields.size()) + " fields, the header " +
                      std::to_string(table.header.size()),
                  path, record.line,
                  static_cast<int>(std::min(record.fields.size(), table.header.size())) + 1);
    }
    table.rows.push_back(std::move(record.fields));
    table.lines.push_back(record.line);
  }
  return table;
}

DelimitedTable read_delimited(const std::string& path, const DelimitedOptions& options) {
  return parse_delimited(read_text_file(path), path, options);
}

std::optional<std::size_t> DelimitedTable::find_column(std::string_view name) const {
  const std::string wanted = lower(trim(name));
  for (std::size_t c = 0; c < header.size(); ++c) {
    if (lower(trim(header[c])) == wanted) return c;
  }
  return std::nullopt;
}

std::string DelimitedTable::column_list() const {
  std::string list;
  for (std::size_t c = 0; c < header.size(); ++c) {
    if (c > 0) list += ", ";
    list += "'" + header[c] + "'";
  }
  return list;
}

std::size_t DelimitedTable::column_index(const std::string& choice,
                                         const std::string& option) const {
  if (const auto found = find_column(choice)) return *found;
  const std::string text = trim(choice);
  if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
    const std::size_t number = text.size() > 9 ? header.size() + 1 : std::stoul(text);
    if (number >= 1 && number <= header.size()) return number - 1;
    throw Error(option + " " + choice + ": the file has " + std::to_string(header.size()) +
                    " columns (" + column_list() + ")",
                path, header_line);
  }
  throw Error(option + " '" + choice + "' names no column; the columns are " + column_list(), path,
              header_line);
}

const std::string& DelimitedTable::field(std::size_t row, std::size_t column) const {
  const std::vector<std::string>& fields = rows.at(row);
  if (column >= fields.size()) {
    throw Error("the line has " + std::to_string(fields.size()) + " fields, the header " +
                    std::to_string(header.size()),
                path, lines.at(row), static_cast<int>(column) + 1);
  }
  return fields[column];
}

double DelimitedTable::number(std::size_t row, std::size_t column) const {
  const std::string& text = field(row, column);
  const int at = static_cast<int>(column) + 1;
  if (text.empty()) throw Error("empty field", path, lines[row], at);
  if (const std::optional<double> value = parse_number(text)) return *value;
  std::string detail = "not a number: '" + text + "'";
  if (text.find(',') != std::string::npos) detail += " (write decimals with a point)";
  throw Error(detail, path, lines[row], at);
}

void write_csv_row(std::ostream& out, const std::vector<std::string>& fields, char delimiter) {
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (k > 0) out << delimiter;
    const std::string& f = fields[k];
    // Blanks around a field are quoted too: the reader drops them from unquoted fields.
    // A lone empty field is quoted too, or its line would read as a blank one.
    const bool plain =
        f.find_first_of(std::string("\"\r\n") + delimiter) == std::string::npos &&
        (f.empty() ? fields.size() > 1 : !is_blank(f.front()) && !is_blank(f.back()));
    if (plain) {
      out << f;
      continue;
    }
    out << '"';
    for (char c : f) {
      if (c == '"') out << '"';
      out << c;
    }
    out << '"';
  }
  out << '\n';
}

void write_csv_file(const std::string& path, const std::vector<std::string>& header,
                    const std::vector<std::vector<std::string>>& rows) {
  std::ostringstream text;
  write_csv_row(text, header);
  for (const auto& row : rows) write_csv_row(text, row);
  write_whole_file(path, text.view());
}

}  // namespace pondara
