#pragma once
// The 'rain' command of pondara_multiple: rainfall files from NOAA records, CSV exports and
// rain-gauge files (shell/rain/import.h does the work), or of a design storm
// (shell/rain/design_storm.h).

#include <CLI/CLI.hpp>

#include "shell/rain/design_storm.h"
#include "shell/rain/import.h"

namespace pondara {

class RainCommand {
 public:
  // Adds the subcommand and its options to app.
  explicit RainCommand(CLI::App& app);
  RainCommand(const RainCommand&) = delete;
  RainCommand& operator=(const RainCommand&) = delete;

  bool chosen() const { return command_->parsed(); }

  // After parsing: imports, tells what was done on stdout, reports an error as one line on
  // stderr. Returns the exit status.
  int run();

 private:
  void check_options_apply();
  bool design_storm() const;
  // The climate options, checked.
  ClimateChange climate() const;
  int run_design_storm();
  // The message for a required option or input left out, empty when none is.
  std::string missing_option() const;

  CLI::App* command_;
  rain::ImportOptions o_;
  rain::DesignStormOptions storm_;
  std::string units_ = "si", gaps_ = "refuse", accumulations_ = "refuse";
  std::string start_, end_, stamp_ = "end", gauge_value_ = "depth", temperature_units_ = "C";
  std::string pet_monthly_, monthly_factors_;
};

}  // namespace pondara
