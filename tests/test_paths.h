#pragma once
// Where a test program finds the checkout, its data and the programs it starts. CMake writes
// the paths into one generated source of each test program (test_paths.cpp in the build
// folder), not onto every test's compile line: a test's own object then holds no path of the
// checkout, and ccache hands it to a clone in another folder rather than compiling it again.

namespace pondara::test_paths {

const char* source_dir();         // the checkout
const char* test_data_dir();      // tests/data
const char* multiple_exe();       // the pondara_multiple this build made
const char* report_actual_dir();  // where a golden comparison keeps the output that differed
const char* layout_file();        // the window's layout file; "" in a build without the window

}  // namespace pondara::test_paths

#define PONDARA_SOURCE_DIR (::pondara::test_paths::source_dir())
#define PONDARA_TEST_DATA_DIR (::pondara::test_paths::test_data_dir())
#define PONDARA_MULTIPLE_EXE (::pondara::test_paths::multiple_exe())
#define PONDARA_REPORT_ACTUAL_DIR (::pondara::test_paths::report_actual_dir())
#define PONDARA_LAYOUT_FILE (::pondara::test_paths::layout_file())
