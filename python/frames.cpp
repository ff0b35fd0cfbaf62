// pandas tables: pondara.frame of Results and Sizings, and the hourly water balance's frame.

#include "python/module.h"

namespace pondara::python {

namespace {

// The run command's results table in memory: one row per design, the columns and units of
// RESULTS.csv (Drunoff[cm], Rd[%], ...), so that a script and the command agree.
py::object results_frame(const std::vector<const PyResults*>& list,
                         const std::vector<bool>& unpriced = {}) {
  if (list.empty()) throw Error("no results to make a table of");
  const UnitSystem units = list.front()->design.table->units;
  // Priced results give the cost columns, all in one currency.
  const CostRates* costs = list.front()->costs ? &*list.front()->costs : nullptr;
  for (const PyResults* r : list) {
    if (r->costs.has_value() != (costs != nullptr) ||
        (costs != nullptr && r->costs->currency != costs->currency)) {
      throw Error(
          "results priced at different cost tables (or some not priced) have different "
          "columns; make a table of each");
    }
  }
  std::vector<std::vector<std::string>> rows;
  for (const PyResults* r : list) {
    if (r->design.table->units != units) {
      throw Error("results of SI and US designs have different columns; make a table of each");
    }
    if (pollutant_names(r->design.pollutants) != pollutant_names(list.front()->design.pollutants)) {
      throw Error(
          "results of runs with different pollutants have different columns; make a "
          "table of each");
    }
    DesignRow row = r->design.row;
    // A design given in Python names its records by their files, if any.
    if (row.rain.empty()) {
      for (const Rain& rain : r->design.rain) {
        if (!rain.path.empty()) row.rain.push_back(rain.path);
      }
    }
    rows.push_back(results_row(*r->design.table, row, r->evaluation, costs));
    // A sizing that found no size has no cost, as in SIZING.csv.
    if (costs != nullptr && rows.size() <= unpriced.size() && unpriced[rows.size() - 1]) {
      for (std::size_t k = 0; k < cost_columns().size(); ++k) rows.back().rbegin()[k].clear();
    }
  }
  const std::vector<std::string> header =
      results_header(units, pollutant_names(list.front()->design.pollutants), costs);
  py::dict columns;
  for (std::size_t c = 0; c < header.size(); ++c) columns[header[c].c_str()] = column_of(rows, c);
  return pandas().attr("DataFrame")(columns, py::arg("columns") = py::cast(header));
}

// One record's hourly water balance as a table: depths in the design's unit, indexed by
// the date and time of each hour when the record has a start date, else by its hours.
py::object hourly_table(const std::vector<HourRow>& rows, const Rain& rain, UnitSystem units) {
  const py::module_ pd = pandas();
  const py::dict d = hourly_dict(rows);
  py::dict columns;
  // The hours index the frame; the other columns are headed name[unit] as the schema says.
  for (const std::string_view name : hourly_columns().subspan(1)) {
    const std::string key(name);
    columns[output_field(name).header(units).c_str()] = d[key.c_str()];
  }
  py::object index;
  const py::object hours = d[std::string(hourly_columns()[0]).c_str()];
  const std::optional<RecordStart>& start =
      rain.record ? rain.record->start : std::optional<RecordStart>();
  if (start) {
    const py::object origin =
        pd.attr("Timestamp")(start->year, start->month, start->day, start->hour, start->minute);
    index = pd.attr("DatetimeIndex")(origin + pd.attr("to_timedelta")(hours, "h"),
                                     py::arg("name") = "time");
  } else {
    index = pd.attr("Index")(hours, py::arg("name") = "time_h");
  }
  return pd.attr("DataFrame")(columns, py::arg("index") = index);
}

}  // namespace

// Results, Sizings, or a list of either, as one table.
py::object frame_of(const py::object& results) {
  const bool one = py::isinstance<PyResults>(results) || py::isinstance<PySizing>(results);
  py::list items;
  if (one) {
    items.append(results);
  } else {
    check_iterable(results, "results", "Results or Sizing objects, or a list of them");
    items = py::list(results);
  }
  std::vector<const PyResults*> list;
  std::vector<PyResults> of_sizings;  // kept alive while the table is made
  of_sizings.reserve(items.size());
  py::list found, simulations, notes, chosen;
  std::vector<bool> unpriced;
  bool sizings = false, choice = false;
  for (const py::handle item : items) {
    if (py::isinstance<PySizing>(item)) {
      const PySizing& s = item.cast<const PySizing&>();
      of_sizings.push_back({s.result.evaluation, s.design, s.costs});
      list.push_back(&of_sizings.back());
      unpriced.push_back(!s.result.size.has_value());
      if (s.chosen) choice = true;
      chosen.append(s.chosen ? py::int_(*s.chosen ? 1 : 0) : py::object(py::none()));
      found.append(s.result.size.has_value());
      simulations.append(s.result.simulations);
      notes.append(s.result.note);
      sizings = true;
    } else if (py::isinstance<PyResults>(item)) {
      list.push_back(&item.cast<const PyResults&>());
    } else {
      throw Error("pondara.frame takes Results or Sizing objects (run(), size()), not " +
                  type_name(item));
    }
  }
  if (sizings && of_sizings.size() != list.size()) {
    throw Error("pondara.frame takes Results or Sizing objects, not both in one table");
  }
  py::object table = results_frame(list, unpriced);
  if (sizings) {
    // The sized input's column holds the size; the size command's last columns follow.
    for (const auto& [name, column] :
         {std::pair{"found", &found}, {"simulations", &simulations}, {"note", &notes}}) {
      table.attr("__setitem__")(output_field(name).name, *column);
    }
    if (choice) table.attr("__setitem__")(output_field("chosen").name, chosen);
  }
  return table;
}

py::object hourly_frame_of(const PyResults& r) {
  const auto& hourly = r.evaluation.hourly;
  if (hourly.empty()) {
    throw Error("no hourly water balance was kept: simulate(..., hourly=True) keeps it");
  }
  const UnitSystem units = r.design.table->units;
  auto rain_of = [&](std::size_t k) {
    return k < r.design.rain.size() ? r.design.rain[k] : Rain{};
  };
  if (hourly.size() == 1) return hourly_table(hourly.front(), rain_of(0), units);
  py::list each;
  for (std::size_t k = 0; k < hourly.size(); ++k)
    each.append(hourly_table(hourly[k], rain_of(k), units));
  return each;
}

void add_frames(py::module_& m) {
  m.def("frame", &frame_of, py::arg("results"),
        "A pandas DataFrame of Results (or Sizings, or a list of either): one row per design, "
        "the columns of the run command's RESULTS.csv with their units in the names "
        "(name, rain, the inputs as run such as Rd[%], Dprecip[cm] ... inot, the metrics, "
        "the two dates); for Sizings the sized input's column holds the size found, then "
        "found, simulations and note. Needs pandas; numpy is all the rest needs.");
}

}  // namespace pondara::python
