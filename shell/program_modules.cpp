#include "shell/program_modules.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

#include "platform/exit_status.h"

namespace pondara {

namespace {

// Where the modules may be: beside the program (the build tree, a flat install), then the
// library folder of an install into a prefix (bin/ and lib/pondara/).
std::vector<std::filesystem::path> module_folders() {
  std::vector<std::filesystem::path> folders;
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    folders.push_back(self.parent_path());
    folders.push_back(self.parent_path().parent_path() / "lib" / "pondara");
  }
  return folders;
}

}  // namespace

int run_module(const char* file, const char* entry, int argc, char** argv, const char* hint) {
#if defined(_WIN32)
  (void)entry;
  (void)argc;
  (void)argv;
  std::cerr << "pondara_multiple: error: " << file << " cannot be loaded on this system";
#else
  std::string why =
      std::string(file) + " was found neither beside the program nor in ../lib/pondara";
  for (const std::filesystem::path& folder : module_folders()) {
    const std::filesystem::path path = folder / file;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) continue;
    // Never closed: the toolkit and MPI keep handlers that run at exit.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      const char* error = dlerror();
      why = "cannot load " + path.string() + ": " + (error != nullptr ? error : "unknown error");
      break;
    }
    using Entry = int (*)(int, char**);
    auto* run = reinterpret_cast<Entry>(dlsym(module, entry));
    if (run == nullptr) {
      why = path.string() + " has no entry " + entry;
      break;
    }
    return run(argc, argv);
  }
  std::cerr << "pondara_multiple: error: " << why;
#endif
  if (hint != nullptr) std::cerr << "; " << hint;
  std::cerr << "\n";
  return kExitFailure;
}

}  // namespace pondara
