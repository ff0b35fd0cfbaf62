// Stand-in for the self-extracting archive of the run-time libraries, so the installer can
// be exercised without it. Called as `vdzarchive.exe -qq -u -d <dir>`, it "unpacks" by
// creating the folders the installer checks for and names (bin, bin/win32, toolbox below
// <dir>), appends the arguments it received to vdzarchive.log in the current directory,
// and exits with the status in VDZARCHIVE_EXIT_STATUS (0 when unset). With a non-zero
// status it unpacks nothing.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace {

int chosen_status() {
  const char* chosen = std::getenv("VDZARCHIVE_EXIT_STATUS");
  return chosen != nullptr ? std::atoi(chosen) : 0;
}

void log_arguments(int argc, char** argv) {
  std::FILE* log = std::fopen("vdzarchive.log", "a");
  if (log == nullptr) {
    return;
  }
  for (int i = 1; i < argc; ++i) {
    std::fprintf(log, "%s\n", argv[i]);
  }
  std::fclose(log);
}

bool unpack(const std::filesystem::path& target) {
  std::error_code error;
  for (const char* folder : {"bin/win32", "toolbox"}) {
    std::filesystem::create_directories(target / std::filesystem::path(folder), error);
    if (error) {
      std::fprintf(stderr, "vdzarchive: cannot create %s below %s: %s\n", folder,
                   target.string().c_str(), error.message().c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  log_arguments(argc, argv);
  if (argc != 5 || std::string_view(argv[1]) != "-qq" || std::string_view(argv[2]) != "-u" ||
      std::string_view(argv[3]) != "-d") {
    std::fprintf(stderr, "usage: vdzarchive.exe -qq -u -d <directory>\n");
    return 2;
  }
  const int status = chosen_status();
  if (status != 0) {
    return status;
  }
  return unpack(argv[4]) ? 0 : 3;
}
