#include "shell/report/report_command.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>

#include "platform/error.h"
#include "platform/exit_status.h"
#include "platform/file_names.h"
#include "platform/text.h"
#include "shell/batch/number_option.h"
#include "shell/report/report.h"
#include "shell/studies/sampling.h"
#include "shell/studies/sizing.h"

namespace pondara {

struct ReportCommand::Impl {
  CLI::App* command = nullptr;
  report::ReportSettings settings;
  std::string output, pdf, xlsx;
};

ReportCommand::ReportCommand(CLI::App& app, std::string version) : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.settings.version = std::move(version);
  m.command = app.add_subcommand(
      "report", "Write a study's report: one HTML page (and a PDF, a workbook) to hand a reviewer");
  CLI::App* c = m.command;
  c->add_option("study", m.settings.study,
                "The table a study wrote: run's RESULTS.csv, size's SIZING.csv, a design "
                "table (sweep's, run here), or uncertainty's SAMPLES.csv or SUMMARY.csv")
      ->required();
  c->add_option("--output,-o", m.output, "The report to write (HTML)")->required();
  c->add_option("--title", m.settings.title, "The report's title (default: from the study's name)");
  c->add_option("--details", m.settings.details_dir,
                "Folder of the designs' hourly files (run --details); default: the design "
                "shown is run again");
  c->add_option("--per-year", m.settings.per_year,
                "The per-year table the study wrote (run or size --per-year)");
  c->add_option("--design", m.settings.design,
                "The design whose hydrographs are shown (default: the first)");
  c->add_option("--target", m.settings.targets,
                "METRIC<=NUMBER (or <, >=, >) as size takes it, marked on the sizing curves; "
                "repeatable");
  c->add_option("--vary", m.settings.vary, "The sized input (default Rd)");
  c->add_option("--range", m.settings.range,
                "LO:HI the sizing curves span, in the input's unit (default 1:50 for Rd)");
  c->add_option("--soils", m.settings.soils,
                "Soils table for designs run again (default: soilsQAV.txt beside the study)");
  c->add_option("--jobs,-j", m.settings.jobs,
                "Designs computed at once (default 0: every hardware thread)")
      ->transform(jobs_rule());
  c->add_option("--uncertain", m.settings.uncertain,
                "NAME=DIST(...) as the uncertainty study (or size --reliability) took it, "
                "listed and checked in the report; repeatable");
  c->add_option("--samples", m.settings.samples,
                "The study's number of samples (checked against its tables; with "
                "--uncertain, draws a reliability sizing's share curve)")
      ->transform(count_rule(0, studies::kMostSamples));
  c->add_option("--seed", m.settings.seed, "The study's seed (default 1, as the study's)");
  c->add_option("--reliability", m.settings.reliability,
                "The share of samples that must meet every target, marked on the charts")
      ->transform(number_rule());
  c->add_option("--costs", m.settings.costs,
                "Unit costs COSTS.csv (item,value; docs/cost.md): a cost section with each "
                "design's costs by part and the cheapest that meets the targets");
  c->add_option("--pollutant", m.settings.pollutants,
                "NAME:emc=C,...,effluent=C (or removal=R), as run takes it: the pollutants of "
                "the designs the report runs again (a sweep's table, the sizing curves); "
                "repeatable");
  c->add_option("--pdf", m.pdf, "Also print the report to this PDF with headless Chromium");
  c->add_option("--xlsx", m.xlsx,
                "Also write the report's tables to this workbook, one sheet per table "
                "(needs a build with libxlsxwriter)");
}

ReportCommand::~ReportCommand() = default;

bool ReportCommand::chosen() const { return impl_->command->parsed(); }

int ReportCommand::execute() const {
  const Impl& m = *impl_;
  try {
    // Refused before anything is written: a workbook asked for is part of the report.
    if (!m.xlsx.empty()) {
      if (!report::workbooks_supported()) report::write_workbook({}, m.xlsx);
      const std::filesystem::path folder = std::filesystem::path(m.xlsx).parent_path();
      std::error_code ec;
      if (!folder.empty() && !std::filesystem::is_directory(folder, ec))
        throw Error("cannot write the workbook: no folder " + folder.string(), m.xlsx);
    }
    // A percentage target given as a fraction passes every design: told as size tells it.
    for (const std::string& text : m.settings.targets) {
      const std::string doubt = studies::target_doubt(studies::parse_target(text));
      if (!doubt.empty()) std::cerr << "pondara_multiple: warning: " << doubt << "\n";
    }
    report::Report made = report::make_report(m.settings);
    // Every file the report writes against every file it read, before any is written.
    check_outputs({{"--output", m.output}, {"--pdf", m.pdf}, {"--xlsx", m.xlsx}}, made.inputs);
    // A page, a PDF or a workbook under another's ending (report -o r.pdf for --pdf r.pdf)
    // opens as garbage in whatever the ending picks; a file it would replace is told first.
    const auto check_ending = [](const std::string& path, const char* option,
                                 std::initializer_list<const char*> endings, const char* what) {
      if (path.empty()) return;
      const std::string ending = lower(std::filesystem::path(path).extension().string());
      for (const char* e : endings)
        if (ending == e) return;
      throw Error(
          std::string(option) + " '" + path + "': " + what + " must end in " + *endings.begin() +
          (std::string(option) == "--output" ? " (the report is an HTML page; --pdf and --xlsx "
                                               "write a PDF and a workbook beside it)"
                                             : ""));
    };
    check_ending(m.output, "--output", {".html", ".htm"}, "the page's name");
    check_ending(m.pdf, "--pdf", {".pdf"}, "the PDF's name");
    check_ending(m.xlsx, "--xlsx", {".xlsx"}, "the workbook's name");
    const report::Report r = report::write_page(std::move(made), m.output);
    for (const std::string& w : r.warnings) std::cerr << "pondara_multiple: warning: " << w << "\n";
    std::cerr << "Report written to " << m.output << "\n";
    if (!m.xlsx.empty()) {
      report::write_workbook(r.sheets, m.xlsx);
      std::cerr << "Workbook written to " << m.xlsx << "\n";
    }
    if (!m.pdf.empty()) {
      report::print_pdf(m.output, m.pdf);
      std::cerr << "PDF written to " << m.pdf << "\n";
    }
    return kExitSuccess;
  } catch (const std::exception& e) {
    return report_failure(e);
  }
}

}  // namespace pondara
