#include "shell/summary_file.h"

#include <algorithm>
#include <random>
#include <system_error>

#include "platform/error.h"
#include "platform/formatted_output.h"

namespace pondara {

namespace {

const char* const kHeader =
    R"(Sd\t Sr\t St\t Texture\t Kn\t Ku\t CN\t EIA\t Rd\t Precip\t Runon\t Runoff\t Evap\t Recharge\t Drain\t Stayon\t maxpond(hr)\t Overflows\n)";
const char* const kRow =
    R"(%6.3f\t %6.3f\t %6.3f\t %6.3f\t %6.3f\t %6.3f\t %6.3f\t %6.3f\t %6.3f\t %6.3f\t %6.3f\t %6.3f\t %6.3f\t %6.3f\t %6.3f\t %6.3f\t %6.3f\t %6.0f\n)";

// The stems padded with blanks to the longest one and joined, as one text.
std::string joined_stems(const std::vector<std::string>& stems) {
  std::size_t width = 0;
  for (const std::string& s : stems) width = std::max(width, s.size());
  std::string out;
  for (const std::string& s : stems) {
    out += s;
    out.append(width - s.size(), ' ');
  }
  return out;
}

std::string temp_name_beside(const std::filesystem::path& final_path) {
  std::random_device rd;
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(rd()));
  return final_path.string() + suffix;
}

}  // namespace

void write_summary(const std::filesystem::path& path, const std::vector<SummaryRow>& rows,
                   const std::vector<std::string>& stems) {
  TextFile file(path.string());
  file.write(kHeader);
  for (const SummaryRow& row : rows) {
    const SummaryRow::Values v = row.values();
    file.write(kRow, std::vector<FormatArg>(v.begin(), v.end()));
  }
  file.write(R"(\nFiles\n)");
  const std::string joined = joined_stems(stems);
  file.write(R"(%10s \n)", std::vector<FormatArg>{std::string_view(joined)});
  file.close();
}

PendingSummary::PendingSummary(std::filesystem::path final_path)
    : final_path_(std::move(final_path)), temp_path_(temp_name_beside(final_path_)) {
  if (std::filesystem::is_directory(final_path_)) {
    throw Error("cannot write the summary: a directory has this name", final_path_.string());
  }
  try {
    TextFile probe(temp_path_.string());
    probe.close();
  } catch (const Error& e) {
    // Name the summary the user asked for, not our temporary file.
    throw Error("cannot create the summary file: " + e.detail(), final_path_.string());
  }
}

PendingSummary::~PendingSummary() {
  if (committed_) return;
  std::error_code ignored;
  std::filesystem::remove(temp_path_, ignored);
}

void PendingSummary::commit(const std::vector<SummaryRow>& rows,
                            const std::vector<std::string>& stems) {
  write_summary(temp_path_, rows, stems);
  std::error_code ec;
  std::filesystem::rename(temp_path_, final_path_, ec);
  if (ec) {
    throw Error("cannot replace the summary file: " + ec.message(), final_path_.string());
  }
  committed_ = true;
}

}  // namespace pondara
