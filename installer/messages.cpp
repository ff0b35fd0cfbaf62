/*
 * Assembles the installer's console texts as strings and prints nothing itself, so the caller
 * chooses the stream. Some are fixed wording, others wrap a value passed in; the paths in the
 * already-installed text go through join_path, so their separators follow the flavor. The
 * functions keep no state and can be called in any order.
 */
#include "installer/messages.h"

#include "installer/limits.h"

namespace pondara::installer {

namespace {

constexpr std::string_view version = "1.1";

// With the windows flavor, C:\VRT and bin give "C:\VRT\bin", the quotes included.
std::string quoted_subdir(std::string_view install_dir, std::string_view name, PathFlavor flavor) {
  std::string quoted = "\"";
  quoted += join_path(install_dir, name, flavor);
  quoted += '"';
  return quoted;
}

}  // namespace

std::string banner_text() {
  return "Vandra Math and Graphics Run-Time Library Installer version " + std::string(version) +
         ".\n\n";
}

// The bin\win32 named here is the same subdirectory that library_check_directory builds, so the
// two must change together.
std::string help_text() {
  return "This application installs the Vandra Math and Graphics Run-Time Libraries.\n"
         "These libraries are necessary to run applications built with the Vandra\n"
         "Compiler, Math Library, or Graphics Library. Use of this installer and files\n"
         "it installs is governed by the licence agreement that came with the\n"
         "application they are distributed with; they may not be redistributed alone.\n"
         "\n"
         "Once this installer has finished, you must add the directory <KORVIN>\\bin\\win32\n"
         "to your PATH environment variable, where <KORVIN> represents the directory to\n"
         "which you chose to install the run-time libraries. If you have a Vandra\n"
         "directory (from a Vandra installation) on your PATH, you must add the\n"
         "run-time libraries directory to the PATH before the Vandra directory.\n"
         "\n"
         "Note: If you already have installed the run-time libraries for another\n"
         "      application, you do not need to reinstall them. Simply make sure that\n"
         "      your PATH is configured correctly as mentioned above.\n"
         "\n";
}

// Deleting bin also removes the directory that existing_installation looks for, so the next run
// asks for a target again even though the record remains.
std::string already_installed_text(std::string_view install_dir, PathFlavor flavor) {
  return "Run-time libraries already installed at '" + std::string(install_dir) +
         "'. Not reinstalling.\nTo uninstall previous installation, delete the directories\n" +
         quoted_subdir(install_dir, "bin", flavor) + " and " +
         quoted_subdir(install_dir, "toolbox", flavor) + ".\n";
}

std::string prompt_text(std::string_view default_dir) {
  return "Enter the directory to which to install the run-time libraries\n  [default: " +
         std::string(default_dir) + "]: ";
}

// An installation that was already there also reads as "successfully", and so does a run whose
// record could not be written, since both return status_success.
std::string closing_text(bool success) {
  return std::string("\nFinished ") + (success ? "successfully" : "unsuccessfully") +
         ". Press Enter key to exit the installer.\n";
}

std::string create_error_text(std::string_view target) {
  return "Error: could not create " + std::string(target) + ".\n";
}

// Also shown when the archive did start but exited with a nonzero status, because run_archive
// reports both cases as false.
std::string run_error_text(std::string_view command) {
  return "Error: could not run command '" + std::string(command) + "'.\n";
}

// The words must come without a line end, as error_text returns them; the one added here is then
// the only one.
std::string system_error_text(std::string_view system_words) {
  return "Error: " + std::string(system_words) + "\n";
}

std::string end_of_input_error_text() {
  return "Error: no directory was entered (end of input).\n";
}

// The number comes from max_path_chars, so it follows the enforced limit: a buffer of 260 gives
// 259 here.
std::string too_long_error_text() {
  return "Error: the directory name is too long (at most " + std::to_string(max_path_chars) +
         " characters).\n";
}

std::string double_quote_error_text() {
  return "Error: the directory name must not contain a double quote (\").\n";
}

std::string control_character_error_text() {
  return "Error: the directory name must not contain a control character (codes 0 to 31 and "
         "127).\n";
}

std::string no_current_directory_error_text() {
  return "Error: could not determine the current directory.\n";
}

}  // namespace pondara::installer
