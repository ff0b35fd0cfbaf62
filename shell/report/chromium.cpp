// Headless Chromium: the PDF of a report, and the browser the rendering test uses.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#include "platform/error.h"
#include "shell/report/report.h"

namespace pondara::report {

namespace fs = std::filesystem;

std::string find_chromium() {
  if (const char* given = std::getenv("PONDARA_CHROMIUM"); given && *given) return given;
  const char* path = std::getenv("PATH");
  if (!path) return {};
  const std::string dirs = path;
#ifdef _WIN32
  const char sep = ';';
  const char* names[] = {"chrome.exe", "msedge.exe"};
#else
  const char sep = ':';
  const char* names[] = {"chromium", "chromium-browser", "google-chrome"};
#endif
  for (const char* name : names) {
    std::size_t from = 0;
    while (from <= dirs.size()) {
      std::size_t to = dirs.find(sep, from);
      if (to == std::string::npos) to = dirs.size();
      const fs::path candidate = fs::path(dirs.substr(from, to - from)) / name;
      std::error_code ec;
      if (!candidate.parent_path().empty() && fs::is_regular_file(candidate, ec))
        return candidate.string();
      from = to + 1;
    }
  }
  return {};
}

void print_pdf(const std::string& html_file, const std::string& pdf) {
  const std::string chromium = find_chromium();
  if (chromium.empty()) {
    throw Error(
        "no PDF written: headless Chromium is not installed (Debian: apt-get install chromium; "
        "or set PONDARA_CHROMIUM); the HTML report prints to PDF from any browser",
        pdf);
  }
#ifdef _WIN32
  (void)html_file;
  throw Error(
      "no PDF written: printing through Chromium is not built for Windows; print the "
      "HTML report from the browser",
      pdf);
#else
  const std::string page = "file://" + fs::absolute(html_file).lexically_normal().string();
  const std::string temp = pdf + ".partial";
  std::vector<std::string> args = {
      chromium, "--headless", "--disable-gpu", "--no-first-run", "--no-pdf-header-footer",
      // Nothing may leave the page: a report loads nothing.
      "--proxy-server=127.0.0.1:9", "--host-resolver-rules=MAP * ~NOTFOUND",
      "--print-to-pdf=" + temp, page};
  if (geteuid() == 0) args.insert(args.begin() + 1, "--no-sandbox");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Chromium's chatter would bury the one line that matters.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 0, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 0, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, chromium.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw Error("no PDF written: cannot start " + chromium, pdf);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  std::error_code ec;
  const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && fs::exists(temp, ec) &&
                  fs::file_size(temp, ec) > 0;
  if (!ok) {
    fs::remove(temp, ec);
    throw Error("no PDF written: " + chromium + " could not print " + html_file, pdf);
  }
  fs::rename(temp, pdf, ec);
  if (ec) {
    fs::remove(temp, ec);
    throw Error("cannot write the file: " + ec.message(), pdf);
  }
#endif
}

}  // namespace pondara::report
