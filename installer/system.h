#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pondara::installer {

// What the installer needs from the operating system. The program runs against the host's
// own services; the rules built on top can run against a stand-in.
class System {
 public:
  struct Outcome {
    bool ok = true;
    std::string error_text;  // the system's own words for the failure
  };

  virtual ~System() = default;

  // The recorded installation directory, or nothing when there is none that fits the
  // installer's path buffer.
  virtual std::optional<std::string> read_install_dir() = 0;
  virtual Outcome write_install_dir(std::string_view directory) = 0;

  virtual std::optional<std::string> current_directory() = 0;
  virtual bool is_directory(const std::string& path) = 0;
  // Creates one directory; its parent must exist already.
  virtual bool make_directory(const std::string& path) = 0;

  // Runs the archive program from the current directory and waits for it; true only when
  // it started and ended with status 0.
  virtual bool run_archive(std::string_view target) = 0;
  // Removes the archive program from the current directory, if it is there.
  virtual void delete_archive() = 0;
};

}  // namespace pondara::installer
