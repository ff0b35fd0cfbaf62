// The one number rule on any text, as the readers and the command line's options take it.
// The first byte picks the option the text is given to (a number, an optional number, a
// count into each integer type the commands use, --jobs, or the studies' --seed); the rest
// is the text, cut at a NUL as an argument would be.
//  - read_number, parse_number and parse_count must agree with each other and with the
//    rule they document: a decimal number only, its correctly rounded double (strtod's in
//    the C locale), and a count in decimal digits that fits 64 bits, never wrapped;
//  - an option with number_rule() or count_rule() must hold exactly that value, or CLI11
//    must refuse the text; a count that does not fit the option's type must be refused, not
//    narrowed; --jobs a count up to its bound; a seed a count too.

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/error.h"
#include "platform/text.h"
#include "shell/batch/number_option.h"
#include "shell/studies/sampling.h"

namespace {

using pondara::NumberProblem;

bool digit(char c) { return c >= '0' && c <= '9'; }

// [+-]? (D+ ('.' D*)? | '.' D+) ([eE] [+-]? D+)?  -- the decimal numbers of the rule.
bool decimal(std::string_view t) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < t.size() && digit(t[i])) ++i;
    return i - from;
  };
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t mantissa = digits();
  if (i < t.size() && t[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == t.size();
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// What a count's digits say, without a '+' or leading zeros, when they fit 64 bits.
std::optional<std::uint64_t> count_of(std::string_view t) {
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : t) {
    if (!digit(c)) return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

void check_text_rules(const std::string& text) {
  const std::string_view t = text;
  const pondara::ReadNumber n = pondara::read_number(t);
  const pondara::ReadNumber any = pondara::read_number(t, {.non_finite = true});
  const std::optional<double> p = pondara::parse_number(t);
  if (p.has_value() != (n.problem == NumberProblem::none)) __builtin_trap();
  if ((n.problem == NumberProblem::empty) != t.empty()) __builtin_trap();
  if (n.problem == NumberProblem::none) {
    if (!std::isfinite(n.value) || !decimal(t)) __builtin_trap();
    // The correctly rounded double of the text, as glibc's strtod gives it.
    char* end = nullptr;
    errno = 0;
    const double reference = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !same_bits(reference, n.value)) __builtin_trap();
    // The files' rule that also reads inf and nan reads a finite number alike.
    if (any.problem != NumberProblem::none || !same_bits(any.value, n.value)) __builtin_trap();
  } else if (decimal(t) && n.problem != NumberProblem::out_of_range) {
    __builtin_trap();  // a decimal number refused as no number
  }
  if (any.problem == NumberProblem::none && !decimal(t) && std::isfinite(any.value))
    __builtin_trap();

  const std::optional<std::uint64_t> c = pondara::parse_count(t);
  if (c != count_of(t)) __builtin_trap();
}

// The option of type T with `rule`, given `text` as "--x=TEXT": its value, or nothing when
// CLI11 refuses it.
template <class T>
std::optional<T> option_value(const std::string& text, const CLI::Validator& rule) {
  CLI::App app;
  T value{};
  app.add_option("--x", value)->transform(rule);
  std::vector<std::string> args{"--x=" + text};
  try {
    app.parse(args);  // CLI11 takes the arguments in reverse
  } catch (const CLI::ParseError&) {
    return std::nullopt;
  }
  return value;
}

template <class T>
void check_count_option(const std::string& text) {
  const std::optional<std::uint64_t> count = pondara::parse_count(pondara::trim(text));
  const std::optional<T> got = option_value<T>(text, pondara::count_rule());
  if (got) {
    // Taken only when the rule reads a count, and as that count, never wrapped.
    if (!count || static_cast<std::uint64_t>(*got) != *count) __builtin_trap();
    if constexpr (std::is_signed_v<T>) {
      if (*got < 0) __builtin_trap();
    }
  } else if (count && *count <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
    __builtin_trap();  // a count that fits refused
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  text = text.substr(0, text.find('\0'));  // an argument ends at its first NUL
  check_text_rules(text);

  const std::optional<double> number = pondara::parse_number(pondara::trim(text));
  switch (data[0] % 8) {
    case 0: {
      const std::optional<double> got = option_value<double>(text, pondara::number_rule());
      if (got.has_value() != number.has_value() || (got && !same_bits(*got, *number)))
        __builtin_trap();
      break;
    }
    case 1: {
      const std::optional<std::optional<double>> got =
          option_value<std::optional<double>>(text, pondara::number_rule());
      if (got.has_value() != number.has_value() ||
          (got && (!got->has_value() || !same_bits(**got, *number))))
        __builtin_trap();
      break;
    }
    case 2:
      check_count_option<unsigned>(text);
      break;
    case 3:
      check_count_option<int>(text);
      break;
    case 4:
      check_count_option<std::size_t>(text);
      break;
    case 5:
      check_count_option<std::uint64_t>(text);
      break;
    case 6: {
      // --jobs: a count up to kMostJobs, refused past it with the range in the message.
      const std::optional<std::uint64_t> count = pondara::parse_count(pondara::trim(text));
      const std::optional<unsigned> got = option_value<unsigned>(text, pondara::jobs_rule());
      if (got.has_value() != (count && *count <= pondara::kMostJobs) || (got && *got != *count))
        __builtin_trap();
      break;
    }
    default: {
      // A seed is a count by the same rule; anything else is refused by name.
      const std::optional<std::uint64_t> count = pondara::parse_count(pondara::trim(text));
      std::optional<std::uint64_t> seed;
      try {
        seed = pondara::studies::parse_seed(text);
      } catch (const pondara::Error&) {
      }
      if (seed != count) __builtin_trap();
      break;
    }
  }
  return 0;
}
