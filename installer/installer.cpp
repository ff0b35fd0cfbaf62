/*
 * Drives one run from the banner to the closing key press, with the host behind System and the
 * streams behind Console. An installation already present ends the work early with success;
 * otherwise a target is asked for, checked, created, unpacked into and recorded, in that order.
 * Problems are printed where they occur, and only a status or an empty optional travels back up.
 * Each outcome returns through run_installer, which then deletes the archive and waits for input.
 */
#include "installer/installer.h"

#include <optional>
#include <string>

#include "installer/archive_command.h"
#include "installer/directory_creation.h"
#include "installer/installation_check.h"
#include "installer/limits.h"
#include "installer/line_input.h"
#include "installer/messages.h"
#include "installer/target_rules.h"

namespace pondara::installer {

namespace {

void put(std::FILE* stream, const std::string& text) { std::fputs(text.c_str(), stream); }

// Asks for the target and applies the entry rules; on any problem the error is shown and
// there is no target.
std::optional<std::string> ask_for_target(System& system, const Console& console,
                                          PathFlavor flavor) {
  const auto current = system.current_directory();
  if (!current) {
    put(console.err, no_current_directory_error_text());
    return std::nullopt;
  }
  put(console.out, prompt_text(*current));
  // The prompt has no line end, so a buffered stream could hold it back while the read below
  // waits.
  std::fflush(console.out);

  const EntryLine entry = read_entry_line(console.in, max_path_chars);
  if (entry.status == EntryLine::Status::end_of_input) {
    put(console.err, end_of_input_error_text());
    return std::nullopt;
  }
  if (entry.status == EntryLine::Status::too_long) {
    put(console.err, too_long_error_text());
    return std::nullopt;
  }

  std::string target = resolve_target(entry.text, *current, flavor);
  // An entry within the limit can still be refused as too long here, because this judges the
  // resolved target and not the typed text.
  switch (check_target(target)) {
    case TargetProblem::too_long:
      put(console.err, too_long_error_text());
      return std::nullopt;
    case TargetProblem::double_quote:
      put(console.err, double_quote_error_text());
      return std::nullopt;
    case TargetProblem::control_character:
      put(console.err, control_character_error_text());
      return std::nullopt;
    case TargetProblem::none:
      break;
  }
  return target;
}

int install_into(const std::string& target, System& system, const Console& console,
                 PathFlavor flavor) {
  if (!create_directory_tree(target, flavor, system)) {
    put(console.err, create_error_text(target));
    return status_failure;
  }
  // The record is written only after the archive succeeds, so a failed unpacking never becomes a
  // recorded installation; the directories made for it stay.
  if (!system.run_archive(target)) {
    put(console.err, run_error_text(archive_command_text(target)));
    return status_failure;
  }
  // The libraries are in place; a missing record only means the next run asks again.
  const System::Outcome recorded = system.write_install_dir(target);
  if (!recorded.ok) {
    put(console.out, system_error_text(recorded.error_text));
  }
  return status_success;
}

int install_unless_present(System& system, const Console& console, PathFlavor flavor) {
  if (const auto installed = existing_installation(system, flavor)) {
    put(console.out, already_installed_text(*installed, flavor));
    return status_success;
  }
  const auto target = ask_for_target(system, console, flavor);
  if (!target) {
    return status_failure;
  }
  return install_into(*target, system, console, flavor);
}

}  // namespace

int run_installer(System& system, const Console& console, PathFlavor flavor) {
  put(console.out, banner_text());
  put(console.out, help_text());

  const int status = install_unless_present(system, console, flavor);

  // The archive is meant for one run only, whatever the outcome.
  system.delete_archive();

  put(console.out, closing_text(status == status_success));
  std::fflush(console.out);
  // One character is enough. read_entry_line has already consumed the line end of the answer, so
  // this waits for fresh input; an exhausted input returns at once.
  std::fgetc(console.in);
  return status;
}

}  // namespace pondara::installer
