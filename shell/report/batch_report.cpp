#include "shell/report/batch_report.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "model/design_fields.h"
#include "model/output_fields.h"
#include "platform/error.h"
#include "platform/text.h"
#include "shell/batch/run_definition.h"
#include "shell/batch/summary_row.h"
#include "shell/studies/design_table.h"
#include "shell/studies/study_file.h"

namespace pondara::report {

namespace fs = std::filesystem;

namespace {

// The results of a summary line, after its nine design values, under the names the output
// schema gives them, as a results table of `run` heads them (the report's balance and kind
// go by these names).
std::vector<std::string> result_columns(UnitSystem units) {
  std::vector<std::string> h;
  for (const SummaryColumn& c : summary_columns().subspan(SummaryRow::kColumns - 9)) {
    h.push_back(output_field(c.shows).header(units));
  }
  return h;
}
constexpr std::size_t kDesignColumns = SummaryRow::kColumns - 9;

std::string fixed3(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

// `file` as a path relative to `dir` when both are on one root, so the table reads like a
// study table beside its files.
std::string relative_to(const fs::path& file, const fs::path& dir) {
  std::error_code ec;
  const fs::path a = fs::absolute(file, ec).lexically_normal();
  const fs::path b = fs::absolute(dir.empty() ? fs::path(".") : dir, ec).lexically_normal();
  const fs::path rel = a.lexically_relative(b);
  return ec || rel.empty() ? a.string() : rel.generic_string();
}

}  // namespace

fs::path batch_report_path(const fs::path& summary) {
  return summary.parent_path() / (summary.stem().string() + "_report.html");
}

plots::StudyTable batch_table(const BatchReportSettings& s) {
  const RunDefinition def = read_run_definition(s.run_definition.string());
  const studies::StudyTable read = studies::read_batch_summary(s.summary);
  const std::vector<std::vector<std::string>>& summary = read.rows;
  const std::vector<long>& lines = read.lines;
  if (summary.size() != def.runs)
    throw Error("the summary holds " + std::to_string(summary.size()) +
                    " run(s), the run-definition file " + s.run_definition.string() + " " +
                    std::to_string(def.runs) + ": was one of them written again since?",
                s.summary.string());

  plots::StudyTable t;
  t.file = s.summary;
  t.columns = {"name", "rain"};
  for (const DesignField& f : design_fields()) {
    if (f.batch_name == nullptr) continue;
    const std::string unit = f.unit(s.units);
    t.columns.push_back(std::string(f.batch_name) + (unit.empty() ? "" : "[" + unit + "]"));
  }
  const std::size_t design_values = t.columns.size() - 2;
  for (const std::string& c : result_columns(s.units)) t.columns.push_back(c);

  const std::string stem = s.summary.stem().string();
  const fs::path dir = s.summary.parent_path();
  for (std::size_t i = 0; i < def.runs; ++i) {
    // The run line's design is the summary's last nine values before its results: a run
    // definition changed since the batch would describe designs other than those run.
    for (std::size_t k = 0; k < kDesignColumns; ++k) {
      const double given = def.VarMtrx(i, design_values - kDesignColumns + k);
      const std::optional<double> written = parse_number(summary[i][k]);
      if (!written || fixed3(given) != fixed3(*written))
        throw Error("run " + std::to_string(i + 1) + " of the summary is not the design of line " +
                        std::to_string(i + 3) + " of " + s.run_definition.string() +
                        " (was the run-definition file changed since the batch?)",
                    s.summary.string(), lines[i]);
    }
    std::vector<std::string> row = {stem + "_" + std::to_string(i + 1)};
    const fs::path rain =
        s.workdir.empty() || s.workdir == "." || fs::path(def.stems[i]).is_absolute()
            ? fs::path(def.stems[i] + ".txt")
            : s.workdir / (def.stems[i] + ".txt");
    row.push_back(relative_to(rain, dir));
    for (std::size_t k = 0; k < design_values; ++k)
      row.push_back(studies::number_text(def.VarMtrx(i, k)));
    for (std::size_t k = kDesignColumns; k < SummaryRow::kColumns; ++k)
      row.push_back(summary[i][k]);
    t.rows.push_back(std::move(row));
    t.lines.push_back(lines[i]);
  }
  t.kind = studies::study_kind(t.columns);
  return t;
}

Report write_batch_report(const BatchReportSettings& s, const fs::path& output) {
  plots::StudyTable table = batch_table(s);
  ReportSettings rs;
  rs.study = s.summary.string();
  rs.title = "Batch report: " + s.summary.filename().string();
  rs.soils = (s.workdir / "soilsQAV.txt").lexically_normal().string();
  if (s.details) {
    // Named in full: "the hourly files in ." would read as a typo.
    std::error_code ec;
    const fs::path dir = fs::absolute(s.summary, ec).parent_path();
    rs.details_dir = (ec ? s.summary.parent_path() : dir).string();
  }
  if (s.run >= 1 && s.run <= table.rows.size()) rs.design = table.rows[s.run - 1][0];
  rs.version = s.version;
  rs.warnings = s.warnings;
  rs.jobs = s.jobs;
  return write_report(rs, std::move(table), {s.run_definition.string(), s.summary.string()},
                      output.string());
}

}  // namespace pondara::report
