// The floor a one-design batch's start-up is measured against: a plain C++ program that
// reads the same three files a batch reads (run definition, rainfall, soils table) and
// parses their numbers, with nothing of Pondara's. bench/time_startup.sh times both.
//
//   startup_floor RUN_DEFINITION RAINFALL SOILS
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// Sums every number the file holds, so the reading cannot be skipped.
double sum_of_numbers(const char* path) {
  std::ifstream file(path);
  if (!file) {
    std::cerr << "cannot read " << path << "\n";
    std::exit(1);
  }
  std::stringstream text;
  text << file.rdbuf();
  const std::string s = text.str();
  double total = 0;
  const char* p = s.c_str();
  while (*p != '\0') {
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    if (end == p) {
      ++p;
    } else {
      total += v;
      p = end;
    }
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: startup_floor RUN_DEFINITION RAINFALL SOILS\n";
    return 2;
  }
  double total = 0;
  for (int i = 1; i < argc; ++i) total += sum_of_numbers(argv[i]);
  std::printf("%g\n", total);
  return 0;
}
