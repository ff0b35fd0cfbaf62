#include "shell/report/workbook.h"

#include <cstdio>
#include <filesystem>

#include "platform/error.h"
#include "platform/text.h"

#ifdef PONDARA_HAVE_XLSXWRITER
#include <xlsxwriter.h>
#endif

namespace pondara::report {

#ifdef PONDARA_HAVE_XLSXWRITER

bool workbooks_supported() { return true; }

namespace {

// A column wide enough for its headings and cells, within reason.
double width_of(const Sheet& s, std::size_t k) {
  std::size_t w = 8;
  if (k < s.titles.size()) w = std::max(w, s.titles[k].size() * 2 / 3 + 2);
  if (k < s.columns.size()) w = std::max(w, s.columns[k].size() + 2);
  for (const auto& row : s.rows)
    if (k < row.size()) w = std::max(w, std::min<std::size_t>(row[k].size(), 40) + 2);
  return static_cast<double>(std::min<std::size_t>(w, 45));
}

}  // namespace

void write_workbook(const std::vector<Sheet>& sheets, const std::string& path) {
  const std::string temp = path + ".partial";
  lxw_workbook* book = workbook_new(temp.c_str());
  if (book == nullptr) throw Error("cannot write the file", path);
  lxw_format* title = workbook_add_format(book);
  format_set_bold(title);
  format_set_text_wrap(title);
  format_set_align(title, LXW_ALIGN_VERTICAL_BOTTOM);
  format_set_bg_color(title, 0xEEF4F9);
  lxw_format* column = workbook_add_format(book);
  format_set_font_color(column, 0x555555);
  format_set_italic(column);
  bool ok = true;
  for (const Sheet& s : sheets) {
    lxw_worksheet* sheet = workbook_add_worksheet(book, s.name.c_str());
    if (sheet == nullptr) {
      ok = false;
      break;
    }
    for (std::size_t k = 0; k < s.columns.size(); ++k) {
      const auto col = static_cast<lxw_col_t>(k);
      worksheet_set_column(sheet, col, col, width_of(s, k), nullptr);
      if (k < s.titles.size()) worksheet_write_string(sheet, 0, col, s.titles[k].c_str(), title);
      worksheet_write_string(sheet, 1, col, s.columns[k].c_str(), column);
    }
    for (std::size_t r = 0; r < s.rows.size(); ++r) {
      const auto row = static_cast<lxw_row_t>(r + 2);
      for (std::size_t k = 0; k < s.rows[r].size(); ++k) {
        const std::string cell = trim(s.rows[r][k]);
        if (cell.empty()) continue;
        const auto col = static_cast<lxw_col_t>(k);
        // Excel holds finite numbers only: inf and nan stay text, as the table writes them.
        if (const std::optional<double> v = parse_number(cell))
          worksheet_write_number(sheet, row, col, *v, nullptr);
        else
          worksheet_write_string(sheet, row, col, cell.c_str(), nullptr);
      }
    }
    worksheet_freeze_panes(sheet, 2, 1);
  }
  const lxw_error closed = workbook_close(book);
  std::error_code ec;
  if (!ok || closed != LXW_NO_ERROR) {
    std::filesystem::remove(temp, ec);
    throw Error(std::string("cannot write the workbook: ") +
                    (ok ? lxw_strerror(closed) : "a sheet's name is not one Excel takes"),
                path);
  }
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    throw Error("cannot write the file: " + ec.message(), path);
  }
}

#else

bool workbooks_supported() { return false; }

void write_workbook(const std::vector<Sheet>&, const std::string& path) {
  throw Error(
      "this build writes no workbooks: it was built without libxlsxwriter (Debian's "
      "libxlsxwriter-dev); the HTML report does not need it",
      path);
}

#endif

}  // namespace pondara::report
