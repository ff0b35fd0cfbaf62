#pragma once
// A scratch copy of the bundled example for the batch tests, and whole-file helpers.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>
#include "tests/test_paths.h"

namespace pondara::testing {

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void spit(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// Each test works in its own directory holding the example's files.
class ExampleWorkdir : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("pondara_batch_" + std::to_string(rd()));
    fs::create_directories(dir_);
    for (const auto& e : fs::directory_iterator(fs::path(PONDARA_SOURCE_DIR) / "examples")) {
      if (e.path().extension() == ".txt") fs::copy_file(e.path(), dir_ / e.path().filename());
    }
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // A run-definition file with the given run lines (stem + 11 numbers each), laid out so
  // that each stem is field 1 of its own line.
  void definition(const std::string& name, const std::vector<std::string>& runs) const {
    std::string text = std::to_string(runs.size()) + "\truns\t\t\t\t\t\t\t\t\t\n";
    text += "Rainfall\trundays\tavet\tdmin\tSrz\tSt\tNsoil\tKcz\tUrate\tCN\tEIA\tRd\n";
    for (const std::string& r : runs) text += r + "\n";
    spit(dir_ / (name + ".txt"), text);
  }

  // The runs with each record copied in inches as "<stem>_us.txt", for US batches: a
  // record in mm read as inches holds more rain in an hour than any real one, which a
  // batch refuses.
  std::vector<std::string> in_inches(const std::vector<std::string>& runs) const {
    std::vector<std::string> out;
    for (const std::string& run : runs) {
      const std::string stem = run.substr(0, run.find('\t'));
      const std::filesystem::path us = dir_ / (stem + "_us.txt");
      if (!std::filesystem::exists(us)) {
        std::ifstream mm(dir_ / (stem + ".txt"));
        std::string line;
        std::getline(mm, line);
        std::ostringstream text;
        text << "time_h\tprecip_in\tpet_in\n";
        double time = 0, precip = 0, pet = 0;
        while (mm >> time >> precip >> pet) {
          text << time << '\t' << precip / 25.4 << '\t' << pet / 25.4 << '\n';
        }
        spit(us, text.str());
      }
      out.push_back(stem + "_us" + run.substr(stem.size()));
    }
    return out;
  }

  // Tests that run the same records in SI and US batches (to compare runs with each other,
  // not with real rain) read the numbers as both mm and inches; a header that names mm is
  // refused by a US batch, so their copies of the example records name no unit.
  void rainfall_headers_without_unit() const {
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      if (!name.starts_with("rain_")) continue;
      const std::string text = slurp(e.path());
      spit(e.path(), "time_h\tprecip\tpet" + text.substr(text.find('\n')));
    }
  }

  std::filesystem::path dir_;
};

}  // namespace pondara::testing
