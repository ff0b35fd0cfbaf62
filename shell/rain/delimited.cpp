#include "shell/rain/delimited.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>

#include "platform/error.h"

namespace pondara::rain {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

char detect_delimiter(std::string_view text) {
  std::size_t counts[3] = {0, 0, 0};
  const char candidates[3] = {',', ';', '\t'};
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\n') break;
    for (int k = 0; k < 3; ++k)
      if (c == candidates[k]) ++counts[k];
  }
  const auto most = std::max_element(counts, counts + 3);
  return *most == 0 ? ',' : candidates[most - counts];
}

}  // namespace

DelimitedTable read_delimited(const std::string& path, char delimiter) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error("File not found.", path);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);

  DelimitedTable table;
  table.path = path;
  table.delimiter = delimiter != 0 ? delimiter : detect_delimiter(text);

  long line = 1;
  std::size_t i = 0;
  bool have_header = false;
  while (i < text.size()) {
    DelimitedRow row;
    row.line = line;
    bool row_has_text = false;
    for (;;) {  // one field
      std::string field;
      bool was_quoted = false;
      std::size_t start = i;
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t') && text[i] != table.delimiter)
        ++i;
      if (i < text.size() && text[i] == '"') {
        was_quoted = true;
        const long opened = line;
        ++i;
        for (;;) {
          if (i >= text.size()) throw Error("a quoted field is not closed", path, opened);
          if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
              field += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          if (text[i] == '\n') ++line;
          field += text[i++];
        }
        while (i < text.size() && text[i] != table.delimiter && text[i] != '\n') {
          if (text[i] != ' ' && text[i] != '\t' && text[i] != '\r') {
            throw Error("text after a closing quote", path, line,
                        static_cast<int>(row.fields.size()) + 1);
          }
          ++i;
        }
      } else {
        i = start;
        while (i < text.size() && text[i] != table.delimiter && text[i] != '\n') ++i;
        std::string_view raw(text.data() + start, i - start);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        field = std::string(trim(raw));
      }
      if (was_quoted || !field.empty()) row_has_text = true;
      row.fields.push_back(std::move(field));
      if (i < text.size() && text[i] == table.delimiter) {
        ++i;
        row_has_text = true;
        continue;
      }
      break;
    }
    if (i < text.size() && text[i] == '\n') ++i;
    if (row_has_text) {
      if (!have_header) {
        table.header = std::move(row.fields);
        have_header = true;
      } else {
        table.rows.push_back(std::move(row));
      }
    }
    ++line;
  }
  if (!have_header) throw Error("the file is empty", path);
  return table;
}

std::optional<std::size_t> find_column(const DelimitedTable& table, std::string_view name) {
  const std::string wanted = lower(trim(name));
  for (std::size_t c = 0; c < table.header.size(); ++c) {
    if (lower(trim(table.header[c])) == wanted) return c;
  }
  return std::nullopt;
}

std::string column_list(const DelimitedTable& table) {
  std::string list;
  for (std::size_t c = 0; c < table.header.size(); ++c) {
    if (c > 0) list += ", ";
    list += "'" + table.header[c] + "'";
  }
  return list;
}

std::size_t column_index(const DelimitedTable& table, const std::string& choice,
                         const std::string& option) {
  if (const auto found = find_column(table, choice)) return *found;
  const std::string_view text = trim(choice);
  std::size_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error == std::errc{} && end == text.data() + text.size() && !text.empty()) {
    if (number >= 1 && number <= table.header.size()) return number - 1;
    throw Error(option + " " + choice + ": the file has " + std::to_string(table.header.size()) +
                    " columns (" + column_list(table) + ")",
                table.path, 1);
  }
  throw Error(option + " '" + choice + "' names no column; the columns are " + column_list(table),
              table.path, 1);
}

const std::string& field_of(const DelimitedTable& table, const DelimitedRow& row,
                            std::size_t column) {
  if (column >= row.fields.size()) {
    throw Error("the line has " + std::to_string(row.fields.size()) + " fields, the header " +
                    std::to_string(table.header.size()),
                table.path, row.line, static_cast<int>(column) + 1);
  }
  return row.fields[column];
}

double number_field(const DelimitedTable& table, const DelimitedRow& row, std::size_t column) {
  const std::string& text = field_of(table, row, column);
  const int field = static_cast<int>(column) + 1;
  if (text.empty()) throw Error("empty field", table.path, row.line, field);
  const char* first = text.data();
  if (*first == '+') ++first;
  double value = 0;
  const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) {
    std::string detail = "not a number: '" + text + "'";
    if (text.find(',') != std::string::npos) detail += " (write decimals with a point)";
    throw Error(detail, table.path, row.line, field);
  }
  return value;
}

}  // namespace pondara::rain
