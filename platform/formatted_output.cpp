#include "formatted_output.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

#include "error.h"

namespace pondara {

namespace {

// One % conversion of a format, with the C conversions that print its values, built once
// per format rather than once per value.
struct Conversion {
  std::string text;  // as written, for error messages
  char type = 'f';
  std::string c_format;        // f F e E g G s: the conversion without length modifiers
  std::string whole_format;    // d i: a whole number that fits a long long
  std::string huge_format;     // d i: a whole number beyond a long long
  std::string inexact_format;  // d i: any other value, as %e
};

// A format cut into literal texts and conversions, in order: the next piece is the next
// conversion when is_conversion says so, else the next literal.
struct ParsedFormat {
  std::vector<std::string> literals;
  std::vector<Conversion> conversions;
  std::vector<bool> is_conversion;
};

bool is_flag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_supported_type(char c) { return std::strchr("diFfeEgGs", c) != nullptr && c != '\0'; }

std::string without_alternate_flag(const std::string& flags) {
  std::string kept;
  for (char c : flags)
    if (c != '#') kept += c;
  return kept;
}

// %d takes doubles: a whole number prints as an integer, any other value (fractions, NaN,
// infinities) as %e would print it with the same flags and width. C leaves # undefined
// for integers, so it is dropped there.
void set_c_formats(Conversion& c, const std::string& flags, const std::string& width,
                   const std::string& precision) {
  if (c.type != 'd' && c.type != 'i') {
    c.c_format = "%" + flags + width + precision + c.type;
    return;
  }
  const std::string integer_flags = without_alternate_flag(flags);
  c.whole_format = "%" + integer_flags + width + precision + "lld";
  c.huge_format = "%" + integer_flags + width + ".0f";
  c.inexact_format = "%" + flags + width + "e";
}

// Reads the conversion that starts at format[pos] (a '%' not followed by '%'); pos is left
// after it.
Conversion parse_conversion(std::string_view format, std::size_t& pos) {
  const std::size_t start = pos++;
  Conversion c;
  std::string flags;
  std::string width;
  std::string precision;
  while (pos < format.size() && is_flag(format[pos])) flags += format[pos++];
  while (pos < format.size() && is_digit(format[pos])) width += format[pos++];
  if (pos < format.size() && format[pos] == '.') {
    precision += format[pos++];
    while (pos < format.size() && is_digit(format[pos])) precision += format[pos++];
  }
  // Length modifiers say nothing here: every number is a double.
  while (pos < format.size() && (format[pos] == 'l' || format[pos] == 'h' || format[pos] == 'L'))
    ++pos;
  if (pos >= format.size()) {
    throw Error("incomplete conversion at the end of a format: '" +
                std::string(format.substr(start)) + "'");
  }
  c.type = format[pos++];
  c.text = std::string(format.substr(start, pos - start));
  if (!is_supported_type(c.type)) {
    throw Error("unsupported conversion in a format: '" + c.text + "'");
  }
  set_c_formats(c, flags, width, precision);
  return c;
}

ParsedFormat parse_format(std::string_view format) {
  ParsedFormat parsed;
  std::string literal;
  auto end_literal = [&] {
    if (literal.empty()) return;
    parsed.literals.push_back(std::move(literal));
    parsed.is_conversion.push_back(false);
    literal.clear();
  };
  std::size_t pos = 0;
  while (pos < format.size()) {
    if (format[pos] != '%') {
      literal += format[pos++];
    } else if (pos + 1 < format.size() && format[pos + 1] == '%') {
      literal += '%';
      pos += 2;
    } else {
      end_literal();
      parsed.conversions.push_back(parse_conversion(format, pos));
      parsed.is_conversion.push_back(true);
    }
  }
  end_literal();
  return parsed;
}

// Appends the C library's formatting of one value with a conversion text of our own.
template <class T>
void append_printf(std::string& out, const std::string& conversion, T value) {
  char buffer[128];
  const int n = std::snprintf(buffer, sizeof buffer, conversion.c_str(), value);
  if (n < 0) throw Error("cannot format a value with '" + conversion + "'");
  const auto length = static_cast<std::size_t>(n);
  if (length < sizeof buffer) {
    out.append(buffer, length);
    return;
  }
  const std::size_t old_size = out.size();
  out.resize(old_size + length + 1);
  std::snprintf(out.data() + old_size, length + 1, conversion.c_str(), value);
  out.resize(old_size + length);
}

void append_integer(std::string& out, const Conversion& c, double value) {
  constexpr double two_to_63 = 9223372036854775808.0;
  if (!(std::isfinite(value) && value == std::trunc(value))) {
    append_printf(out, c.inexact_format, value);
  } else if (value >= -two_to_63 && value < two_to_63) {
    append_printf(out, c.whole_format, static_cast<long long>(value));
  } else {
    append_printf(out, c.huge_format, value);
  }
}

void append_value(std::string& out, const Conversion& c, const FormatArg& value) {
  if (c.type == 's') {
    const auto* text = std::get_if<std::string_view>(&value);
    if (text == nullptr) throw Error("a number given to the text conversion '" + c.text + "'");
    append_printf(out, c.c_format, std::string(*text).c_str());
    return;
  }
  const auto* number = std::get_if<double>(&value);
  if (number == nullptr) throw Error("a text given to the number conversion '" + c.text + "'");
  if (c.type == 'd' || c.type == 'i') {
    append_integer(out, c, *number);
  } else {
    append_printf(out, c.c_format, *number);
  }
}

// Applies the format to count values, value(i) giving the i-th: the format is reused while
// values remain, and output stops at the first conversion with no value left.
template <class ValueAt>
void apply_format(std::string& out, const ParsedFormat& format, std::size_t count, ValueAt value) {
  std::size_t next_value = 0;
  do {
    std::size_t literal = 0;
    std::size_t conversion = 0;
    for (const bool is_conversion : format.is_conversion) {
      if (!is_conversion) {
        out += format.literals[literal++];
        continue;
      }
      if (next_value == count) return;
      append_value(out, format.conversions[conversion++], value(next_value++));
    }
  } while (next_value < count && !format.conversions.empty());
}

std::string format_matrix(std::string_view format, std::size_t count, const auto& value_at) {
  std::string out;
  apply_format(out, parse_format(expand_escapes(format)), count,
               [&](std::size_t i) { return FormatArg{value_at(i)}; });
  return out;
}

}  // namespace

std::string expand_escapes(std::string_view format) {
  std::string out;
  out.reserve(format.size());
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    const char next = i + 1 < format.size() ? format[i + 1] : '\0';
    if (c == '\\' && (next == 't' || next == 'n' || next == '\\')) {
      out += next == 't' ? '\t' : next == 'n' ? '\n' : '\\';
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

std::string format_values(std::string_view format, const std::vector<FormatArg>& values) {
  std::string out;
  apply_format(out, parse_format(expand_escapes(format)), values.size(),
               [&](std::size_t i) { return values[i]; });
  return out;
}

std::string format_values(std::string_view format, std::initializer_list<double> values) {
  const double* first = values.begin();
  return format_matrix(format, values.size(), [first](std::size_t i) { return first[i]; });
}

std::string format_column_order(std::string_view format, const Matrix& m) {
  return format_matrix(format, m.rows * m.cols,
                       [&m](std::size_t i) { return m(i % m.rows, i / m.rows); });
}

std::string format_rows(std::string_view format, const Matrix& m) {
  return format_matrix(format, m.rows * m.cols, [&m](std::size_t i) { return m.values[i]; });
}

// ---------------------------------------------------------------------------------------

namespace {

std::string system_reason(int error_number) { return std::strerror(error_number); }

}  // namespace

TextFile::TextFile(std::string path) : path_(std::move(path)) {
  try {
    replacement_ = std::make_unique<FileReplacement>(path_);
  } catch (const Error&) {
    throw Error("cannot create file: " + system_reason(EISDIR), path_);  // the one refusal
  }
  const std::string temp = replacement_->temp().string();
  // Create (or empty) the file first, then append through a text-mode handle: line ends
  // follow the platform's text convention.
  std::FILE* created = std::fopen(temp.c_str(), "w");
  if (created == nullptr) throw Error("cannot create file: " + system_reason(errno), path_);
  std::fclose(created);
#ifdef _WIN32
  handle_ = std::fopen(temp.c_str(), "at");
#else
  handle_ = std::fopen(temp.c_str(), "a");
#endif
  if (handle_ == nullptr) throw Error("cannot create file: " + system_reason(errno), path_);
}

TextFile::~TextFile() {
  if (handle_ != nullptr) std::fclose(handle_);
  // Without close() the text is incomplete: the older file stays (the replacement's
  // destructor removes the temporary one).
}

void TextFile::write(std::string_view format) { write_raw(format_values(format, {})); }

void TextFile::write(std::string_view format, std::initializer_list<double> values) {
  write_raw(format_values(format, values));
}

void TextFile::write(std::string_view format, const std::vector<FormatArg>& values) {
  write_raw(format_values(format, values));
}

void TextFile::write_rows(std::string_view format, const Matrix& m) {
  write_raw(format_rows(format, m));
}

void TextFile::write_raw(std::string_view text) {
  if (handle_ == nullptr) throw Error("cannot write file: the file is closed", path_);
  // A short write sets the stream's error flag, which close() reports.
  std::fwrite(text.data(), 1, text.size(), handle_);
}

void TextFile::close() {
  if (handle_ == nullptr) return;
  std::FILE* file = std::exchange(handle_, nullptr);
  const bool write_failed = std::ferror(file) != 0;
  const int write_errno = errno;
  const bool close_failed = std::fclose(file) != 0;
  if (write_failed || close_failed) {
    const int reason = close_failed ? errno : write_errno;
    replacement_->abandon();
    throw Error("cannot write file: " + system_reason(reason), path_);
  }
  try {
    replacement_->commit();
  } catch (const Error& e) {
    throw Error(e.detail(), path_);
  }
}

}  // namespace pondara
