#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/formatted_output.h"
#include "shell/batch/batch_driver.h"

namespace pondara {

// The batch summary as text: header, one line of 18 numbers per run, "Files" and the line
// of rainfall stems.
void write_summary(const std::filesystem::path& path, const std::vector<SummaryRow>& rows,
                   const std::vector<std::string>& stems);

// A summary file written beside its final name and renamed into place only when complete,
// so an older summary is never lost to a failing batch nor left half-written
// (platform/whole_file.h).
class PendingSummary {
 public:
  // Creates the temporary file at once: a summary that cannot be written fails here,
  // before any run is computed. The final file is not touched.
  explicit PendingSummary(std::filesystem::path final_path);
  PendingSummary(const PendingSummary&) = delete;
  PendingSummary& operator=(const PendingSummary&) = delete;
  // Removes the temporary file unless committed. Until then, SIGINT and SIGTERM remove it
  // too before they end the program.
  ~PendingSummary();

  void commit(const std::vector<SummaryRow>& rows, const std::vector<std::string>& stems);

 private:
  std::filesystem::path final_path_;
  std::unique_ptr<TextFile> file_;
};

}  // namespace pondara
