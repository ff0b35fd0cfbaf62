#pragma once

#include "installer/system.h"

namespace pondara::installer::os {

// The installer's view of the host it runs on.
class NativeSystem final : public System {
 public:
  std::optional<std::string> read_install_dir() override;
  Outcome write_install_dir(std::string_view directory) override;
  std::optional<std::string> current_directory() override;
  bool is_directory(const std::string& path) override;
  bool make_directory(const std::string& path) override;
  bool run_archive(std::string_view target) override;
  void delete_archive() override;
};

}  // namespace pondara::installer::os
