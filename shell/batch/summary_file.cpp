#include "shell/batch/summary_file.h"

#include <algorithm>

#include "model/output_fields.h"
#include "platform/error.h"
#include "platform/formatted_output.h"

namespace pondara {

namespace {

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

// The summary's lines, written to a file opened before.
void write_summary_lines(TextFile& file, const std::vector<SummaryRow>& rows,
                         const std::vector<std::string>& stems) {
  // The columns' historic titles, from the output schema.
  file.write_raw(summary_header_line());
  for (const SummaryRow& row : rows) {
    const SummaryRow::Values v = row.values();
    file.write(kRow, std::vector<FormatArg>(v.begin(), v.end()));
  }
  file.write(R"(\nFiles\n)");
  const std::string joined = joined_stems(stems);
  file.write(R"(%10s \n)", std::vector<FormatArg>{std::string_view(joined)});
}

}  // namespace

void write_summary(const std::filesystem::path& path, const std::vector<SummaryRow>& rows,
                   const std::vector<std::string>& stems) {
  TextFile file(path.string());
  write_summary_lines(file, rows, stems);
  file.close();
}

PendingSummary::PendingSummary(std::filesystem::path final_path)
    : final_path_(std::move(final_path)) {
  if (std::filesystem::is_directory(final_path_)) {
    throw Error("cannot write the summary: a directory has this name", final_path_.string());
  }
  // The temporary file is created (and guarded against interrupts) at once.
  try {
    file_ = std::make_unique<TextFile>(final_path_.string());
  } catch (const Error& e) {
    throw Error("cannot create the summary file: " + e.detail(), final_path_.string());
  }
}

PendingSummary::~PendingSummary() = default;

void PendingSummary::commit(const std::vector<SummaryRow>& rows,
                            const std::vector<std::string>& stems) {
  try {
    write_summary_lines(*file_, rows, stems);
    file_->close();
  } catch (const Error& e) {
    std::string reason = e.detail();
    for (const std::string said : {"cannot write file: ", "cannot replace the file: "}) {
      if (reason.starts_with(said)) reason.erase(0, said.size());
    }
    throw Error("cannot write the summary file: " + reason, final_path_.string());
  }
}

}  // namespace pondara
