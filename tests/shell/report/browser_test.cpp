// The report in a real browser: headless Chromium renders a report of a run, and the
// screenshot is checked (its size, not blank, the palette's colours present); Chromium's
// own net log shows that the page made no request beyond its file. A control page that does
// load an image from elsewhere shows that the log would catch one.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "shell/plots/look.h"
#include "shell/report/report.h"
#include "tests/shell/command_line_run.h"
#include "tests/shell/short_records.h"
#include "tests/test_paths.h"

namespace pondara::report {
namespace {

namespace fs = std::filesystem;

class Browser : public ::testing::Test {
 protected:
  void SetUp() override {
    chromium_ = find_chromium();
    ASSERT_FALSE(chromium_.empty())
        << "headless Chromium is needed: scripts/install-deps.sh installs Debian's chromium";
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("pondara_browser_" + std::to_string(rd()));
    fs::create_directories(dir_);
    for (const auto& e : fs::directory_iterator(fs::path(PONDARA_SOURCE_DIR) / "examples"))
      fs::copy_file(e.path(), dir_ / e.path().filename());
    // A few weeks of each record: the pages draw what the tables hold, however long the runs.
    testing::shorten_example_records(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Renders `page` at width x height into <stem>.png, its net log into <stem>.json.
  void render(const fs::path& page, const std::string& stem, int width, int height) {
    const std::string command =
        "'" + chromium_ + "' --headless --disable-gpu --hide-scrollbars --no-first-run " +
        (geteuid() == 0 ? "--no-sandbox " : "") + "--window-size=" + std::to_string(width) + "," +
        std::to_string(height) + " --log-net-log='" + (dir_ / (stem + ".json")).string() +
        "' --screenshot='" + (dir_ / (stem + ".png")).string() + "' 'file://" + page.string() +
        "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  // The addresses the page itself asked for: requests whose network isolation key is the
  // page's file origin (the browser's own calls home carry another, or none).
  std::set<std::string> page_requests(const std::string& stem) const {
    std::ifstream in(dir_ / (stem + ".json"));
    const nlohmann::json log = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
    EXPECT_FALSE(log.is_discarded()) << "the net log does not parse";
    std::set<std::string> urls;
    if (log.is_discarded()) return urls;
    for (const auto& event : log["events"]) {
      if (!event.contains("params")) continue;
      const auto& p = event["params"];
      if (!p.contains("url") || !p.contains("network_isolation_key")) continue;
      if (p["network_isolation_key"].get<std::string>().find("file://") == std::string::npos)
        continue;
      urls.insert(p["url"].get<std::string>());
    }
    return urls;
  }

  std::string chromium_;
  fs::path dir_;
};

int pixels_of(const QImage& image, const char* hex) {
  const QRgb want = QColor(hex).rgb();
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xffffff) == (want & 0xffffff)) ++n;
  return n;
}

TEST_F(Browser, RendersTheReportAndLoadsNothingFromElsewhere) {
  const auto run = testing::run_command_line_in(
      dir_, {"run", "site.csv", "--output", "results.csv", "--details", "details"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto made = testing::run_command_line_in(
      dir_, {"report", "results.csv", "--details", "details", "--target", "overflows_per_year<=2",
             "--target", "max_ponding_h<=48", "--output", "report.html"});
  ASSERT_EQ(made.status, 0) << made.err;

  render(dir_ / "report.html", "report", 1000, 5600);
  QImage shot(QString::fromStdString((dir_ / "report.png").string()));
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.width(), 1000);
  EXPECT_EQ(shot.height(), 5600);
  std::set<QRgb> colours;
  long ink = 0;
  for (int y = 0; y < shot.height(); ++y) {
    for (int x = 0; x < shot.width(); ++x) {
      const QRgb c = shot.pixel(x, y) & 0xffffff;
      colours.insert(c);
      if (qGray(c) < 200) ++ink;
    }
  }
  EXPECT_GT(ink, shot.width() * shot.height() / 100) << "a blank page";
  EXPECT_GT(colours.size(), 50u);
  // The hydrograph's lines drawn in the palette's own colours: overflow, infiltration and
  // ponding (the headings share the ponding blue).
  for (const char* c :
       {plots::kHydrograph.overflow, plots::kHydrograph.infiltration, plots::kHydrograph.ponding})
    EXPECT_GT(pixels_of(shot, c), 30) << c;
  // The decision first: the garden as drawn fails both targets, and the verdicts' colour is
  // on the page's first screen, under the title.
  EXPECT_GT(pixels_of(shot.copy(0, 0, 1000, 700), "#b3261e"), 20) << "no verdict on page one";

  EXPECT_EQ(page_requests("report"), std::set<std::string>{});

  // The control: a page that does load from elsewhere is caught by the same log.
  std::ofstream(dir_ / "control.html")
      << "<!DOCTYPE html><html><body><p>control</p>"
         "<img src=\"http://example.invalid/picture.png\"></body></html>\n";
  render(dir_ / "control.html", "control", 400, 300);
  EXPECT_EQ(page_requests("control").count("http://example.invalid/picture.png"), 1u);
}

// The report of an uncertainty study's summary: the band of a sweep and the share curve, in
// the first series colour, and nothing loaded.
TEST_F(Browser, RendersAnUncertaintyReport) {
  ASSERT_EQ(testing::run_command_line_in(
                dir_, {"sweep", "site.csv", "--vary", "Rd=10,30,50", "--output", "sizes.csv"})
                .status,
            0);
  const auto run = testing::run_command_line_in(
      dir_,
      {"uncertainty", "sizes.csv", "--uncertain", "Kcz=lognormal(auto,3)", "--samples", "8",
       "--target", "max_ponding_h<=48", "--output", "samples.csv", "--summary", "summary.csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto made = testing::run_command_line_in(
      dir_, {"report", "summary.csv", "--uncertain", "Kcz=lognormal(auto,3)", "--target",
             "max_ponding_h<=48", "--reliability", "0.9", "--output", "u.html"});
  ASSERT_EQ(made.status, 0) << made.err;
  render(dir_ / "u.html", "u", 1000, 4000);
  QImage shot(QString::fromStdString((dir_ / "u.png").string()));
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.width(), 1000);
  EXPECT_EQ(shot.height(), 4000);
  long ink = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (qGray(shot.pixel(x, y)) < 200) ++ink;
  EXPECT_GT(ink, shot.width() * shot.height() / 100) << "a blank page";
  // The medians and the share in the first series colour, the target and reliability grey.
  EXPECT_GT(pixels_of(shot, plots::series_colour(0)), 300);
  EXPECT_GT(pixels_of(shot, plots::kTarget), 100);
  EXPECT_EQ(page_requests("u"), std::set<std::string>{});
}

TEST_F(Browser, PrintsThePdf) {
  ASSERT_EQ(
      testing::run_command_line_in(dir_, {"run", "site.csv", "--output", "results.csv"}).status, 0);
  const auto r = testing::run_command_line_in(
      dir_, {"report", "results.csv", "--output", "report.html", "--pdf", "report.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::ifstream pdf(dir_ / "report.pdf", std::ios::binary);
  std::string head(5, '\0');
  pdf.read(head.data(), 5);
  EXPECT_EQ(head, "%PDF-");
  EXPECT_GT(fs::file_size(dir_ / "report.pdf"), 20000u);
}

}  // namespace
}  // namespace pondara::report
