#include "shell/studies/named_design.h"

#include <cmath>
#include <limits>
#include <map>

#include "model/design_fields.h"
#include "platform/error.h"

namespace pondara::studies {

namespace {

std::optional<double>& slot(DesignRow& row, Input input) {
  return row.value[static_cast<std::size_t>(input)];
}

Input input_of(const std::string& name) {
  const std::optional<Input> input = input_named(name);
  if (input) return *input;
  const std::string closest = closest_input_name(name);
  throw Error("unknown design value '" + name + "'" +
              (closest.empty()
                   ? std::string(" (the names are a design table's: see docs/studies.md)")
                   : " (did you mean '" + closest + "'?)"));
}

void set(DesignRow& row, Input input, const std::string& name, const std::optional<double>& v) {
  if (!v && input != Input::Kcz) {
    throw Error("design value " + name + " cannot be 'auto'; only Kcz can (the native soil's)");
  }
  if (input == Input::Kcz) row.kcz_auto = !v;
  slot(row, input) = v;
}

}  // namespace

std::shared_ptr<const DesignTable> named_values_table(UnitSystem units) {
  static const auto si = [] {
    auto t = std::make_shared<DesignTable>();
    t->units = UnitSystem::SI;
    return std::shared_ptr<const DesignTable>(t);
  }();
  static const auto us = [] {
    auto t = std::make_shared<DesignTable>();
    t->units = UnitSystem::US;
    return std::shared_ptr<const DesignTable>(t);
  }();
  return units == UnitSystem::US ? us : si;
}

StudyDesign named_design(const std::string& name, UnitSystem units,
                         const std::vector<NamedValue>& values) {
  StudyDesign d;
  d.table = named_values_table(units);
  if (const std::string problem = design_name_problem(name); !problem.empty()) {
    throw Error("name " + problem.substr(problem.find("holds")));
  }
  d.row.name = name;
  std::map<Input, std::string> given_as;
  for (const auto& [written, value] : values) {
    const Input input = input_of(written);
    if (const auto it = given_as.find(input); it != given_as.end()) {
      throw Error(std::string("design value ") + input_name(input) + " is given twice, as " +
                  it->second + " and as " + written);
    }
    given_as.emplace(input, written);
    set(d.row, input, written, value);
  }
  auto has = [&](Input input) { return given_as.contains(input); };
  if (has(Input::Rd) && has(Input::Arg)) {
    throw Error("a design gives the facility area either as Arg or as Rd (% of TribA), not both");
  }
  if (!has(Input::Rd) && !has(Input::Arg)) {
    throw Error(
        "missing design value Rd (facility area in % of the tributary area) or Arg "
        "(facility area): it has no fixed value");
  }
  // What a table must give, and Kcz: a table that leaves it out means the native soil's,
  // but a script that forgets it more likely forgot it, so it says 'auto' out loud.
  for (const DesignField& f : design_fields()) {
    const Input required = f.input;
    if ((f.required || required == Input::Kcz) && !has(required)) {
      throw Error(std::string("missing design value ") + input_name(required) +
                  ": it has no fixed value" +
                  (required == Input::Kcz ? " (a number, or 'auto': the native soil's)" : ""));
    }
  }
  check_values(d);
  return d;
}

StudyDesign with_values(const StudyDesign& design, const std::vector<NamedValue>& values) {
  StudyDesign d = design;
  for (const auto& [written, value] : values) {
    const Input input = input_of(written);
    if (input == Input::Rd) slot(d.row, Input::Arg).reset();
    if (input == Input::Arg) slot(d.row, Input::Rd).reset();
    set(d.row, input, written, value);
  }
  check_values(d);
  return d;
}

ModelInputs inputs_without_soils(const StudyDesign& design) {
  DesignRow row = design.row;
  // model_inputs_of reads the soils table only for Kcz auto.
  if (row.kcz_auto) {
    row.kcz_auto = false;
    slot(row, Input::Kcz) = 1;
  }
  ModelInputs in = model_inputs_of(*design.table, row, SoilsTable{});
  if (design.row.kcz_auto) in.Kcz = std::numeric_limits<double>::quiet_NaN();
  return in;
}

void check_values(const StudyDesign& design) {
  check_run_length(inputs_without_soils(design).rundays);
}

}  // namespace pondara::studies
