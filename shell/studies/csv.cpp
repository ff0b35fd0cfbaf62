#include "shell/studies/csv.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/error.h"

namespace pondara::studies {

namespace {

char delimiter_of(const std::string& text) {
  std::size_t tabs = 0, commas = 0;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\n') break;
    if (c == '\t') ++tabs;
    if (c == ',') ++commas;
  }
  return tabs > commas ? '\t' : ',';
}

}  // namespace

CsvTable parse_csv(const std::string& input, const std::string& path) {
  std::string_view text(input);
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  CsvTable table;
  table.path = path;
  table.delimiter = delimiter_of(std::string(text.substr(0, text.find('\n'))));
  const char d = table.delimiter;

  long line = 1;
  std::size_t i = 0;
  bool header_done = false;
  while (i < text.size()) {
    const long row_line = line;
    std::vector<std::string> fields;
    std::string field;
    bool row_has_content = false;
    for (;;) {
      // One field.
      if (i < text.size() && text[i] == '"') {
        const long quote_line = line;
        row_has_content = true;
        ++i;
        for (;;) {
          if (i >= text.size()) {
            throw Error("a quoted field is not closed (its quote opens here)", path, quote_line,
                        static_cast<int>(fields.size() + 1));
          }
          const char c = text[i++];
          if (c == '"') {
            if (i < text.size() && text[i] == '"') {
              field += '"';
              ++i;
              continue;
            }
            break;
          }
          if (c == '\n') ++line;
          field += c;
        }
        if (i < text.size() && text[i] != d && text[i] != '\n' && text[i] != '\r') {
          throw Error("text after a closing quote", path, line,
                      static_cast<int>(fields.size() + 1));
        }
      } else {
        while (i < text.size() && text[i] != d && text[i] != '\n') field += text[i++];
        if (!field.empty() && field.back() == '\r' && (i >= text.size() || text[i] == '\n')) {
          field.pop_back();
        }
        if (!field.empty()) row_has_content = true;
      }
      if (i < text.size() && text[i] == '\r') ++i;  // CR of a CRLF after a quoted field
      fields.push_back(std::move(field));
      field.clear();
      if (i < text.size() && text[i] == d) {
        ++i;
        row_has_content = true;
        continue;
      }
      break;
    }
    if (i < text.size() && text[i] == '\n') {
      ++i;
      ++line;
    }
    if (!row_has_content) continue;  // a blank line
    if (!header_done) {
      table.header = std::move(fields);
      header_done = true;
      continue;
    }
    if (fields.size() != table.header.size()) {
      throw Error("this row has " + std::to_string(fields.size()) + " fields, the header " +
                      std::to_string(table.header.size()),
                  path, row_line);
    }
    table.rows.push_back(std::move(fields));
    table.lines.push_back(row_line);
  }
  if (!header_done) throw Error("the table is empty: no header line", path);
  return table;
}

CsvTable read_csv(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error("File not found.", path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return parse_csv(text, path);
}

void write_csv_row(std::ostream& out, const std::vector<std::string>& fields, char delimiter) {
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (k > 0) out << delimiter;
    const std::string& f = fields[k];
    if (f.find_first_of(std::string("\"\r\n") + delimiter) == std::string::npos) {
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
  const std::string temp = path + ".partial";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) throw Error("cannot write the file", path);
    write_csv_row(out, header);
    for (const auto& row : rows) write_csv_row(out, row);
    out.flush();
    if (!out) {
      out.close();
      std::remove(temp.c_str());
      throw Error("cannot write the file", path);
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::remove(temp.c_str());
    throw Error("cannot write the file: " + ec.message(), path);
  }
}

}  // namespace pondara::studies
