#include "shell/studies/pollutants.h"

#include <cmath>
#include <iterator>
#include <optional>
#include <string_view>

#include "model/design_fields.h"
#include "shell/studies/design_table.h"
#include "platform/error.h"
#include "platform/text.h"

namespace pondara::studies {

Pollutant parse_pollutant(const std::string& written) {
  const std::string text = trim(written);
  const std::size_t colon = text.find(':');
  const std::string what = "--pollutant '" + text + "'";
  if (colon == std::string::npos) {
    throw Error(what +
                ": expected NAME:emc=C,effluent=C (or removal=R), e.g. TSS:emc=60,effluent=10");
  }
  Pollutant p;
  p.name = trim(text.substr(0, colon));
  if (p.name.empty()) throw Error(what + ": the pollutant has no name before ':'");
  const std::string who = "pollutant '" + p.name + "'";
  std::optional<double> values[std::size(kPollutantKeys)];
  std::string_view rest = std::string_view(text).substr(colon + 1);
  if (trim(std::string(rest)).empty()) {
    throw Error(who + ": no keys after ':' (NAME:emc=C,effluent=C or removal=R, e.g. " + p.name +
                ":emc=60,effluent=10)");
  }
  while (true) {
    const std::size_t comma = rest.find(',');
    const std::string item = trim(std::string(rest.substr(0, comma)));
    if (item.empty()) throw Error(who + ": an empty key (two commas, or one at an end)");
    const std::size_t eq = item.find('=');
    const std::string key = trim(item.substr(0, eq));
    std::size_t k = 0;
    while (k < std::size(kPollutantKeys) && key != kPollutantKeys[k]) ++k;
    if (k == std::size(kPollutantKeys)) {
      std::vector<std::string_view> keys(std::begin(kPollutantKeys), std::end(kPollutantKeys));
      const std::string maybe = closest_name(key, keys, 4);
      std::string list;
      for (const char* name : kPollutantKeys)
        list += (list.empty() ? "" : ", ") + std::string(name);
      throw Error(who + ": unknown key '" + key + "'" +
                  (maybe.empty() ? std::string() : " (did you mean " + maybe + "?)") +
                  "; the keys are " + list);
    }
    if (eq == std::string::npos)
      throw Error(who + ": " + key + " has no value (" + key + "=NUMBER)");
    if (values[k]) throw Error(who + ": " + key + " is given twice");
    const std::string number = trim(item.substr(eq + 1));
    const std::optional<double> v = parse_number(number);
    if (!v) throw Error(who + ": " + key + " = '" + number + "' is not a number");
    values[k] = *v;
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
  const std::optional<double>& emc = values[0];
  if (!emc && !(values[1] && values[2])) {
    throw Error(
        who + ": emc (mg/L of the runoff) is missing" +
        (values[1] || values[2] ? std::string(" for the surface without its own") : std::string()));
  }
  p.emc_impervious = values[1].value_or(emc.value_or(0));
  p.emc_pervious = values[2].value_or(emc.value_or(0));
  p.emc_rain = values[3].value_or(0);
  if (emc && !(std::isfinite(*emc) && *emc >= 0)) {
    throw Error(who + ": emc = " + number_text(*emc) +
                ": a concentration must be a finite number of mg/L, 0 or more");
  }
  p.effluent = values[4];
  p.removal = values[5];
  const Pollutant one[] = {p};
  check_pollutants(one);
  return p;
}

std::vector<Pollutant> parse_pollutants(const std::vector<std::string>& texts) {
  std::vector<Pollutant> out;
  for (const std::string& t : texts) out.push_back(parse_pollutant(t));
  check_pollutants(out);
  return out;
}

}  // namespace pondara::studies
