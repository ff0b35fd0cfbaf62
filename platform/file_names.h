#pragma once
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pondara {

// Joins texts into a file name after dropping each text's trailing blanks, so a stem
// "run1  " and ".txt" give "run1.txt". Nothing else is changed: a stem that already ends
// in ".txt" gets a second ".txt".
std::string concat_file_name(std::initializer_list<std::string_view> parts);

// The longest name of one file or folder that the file systems in use take (NAME_MAX of
// Linux and macOS, and 255 characters on Windows).
constexpr std::size_t kLongestFileName = 255;

// Refuses, before anything is written, a path of which a file or folder name is longer
// than the system allows, which would otherwise fail later with a message naming neither
// the option nor the fix: Error "<option> makes a file name N bytes long ('abc...xyz'),
// longer than the 255 a file system allows: give <option> a shorter value".
void check_file_name_length(const std::filesystem::path& path, const std::string& option);

// Whether two names reach one file: the same path once links, "." and ".." are resolved
// (a name that does not exist yet included), or two names (a hard link) of one file.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// The one guard of every output against the files a command reads: refuses `output`, which
// `what` names for the user (an option, "--pdf", or "the report"), when it names or reaches
// through a link one of `inputs`: Error "<what> 'out' would replace the input file 'in':
// choose another name". Call it before anything is written.
void check_not_an_input(const std::string& output, const std::vector<std::string>& inputs,
                        const std::string& what);

// One output of a command: what names it for the user (its option) and the file.
struct OutputFile {
  std::string what;
  std::string path;
};

// Every output against every input (as check_not_an_input) and against each other (two
// options naming one file would leave only the later). Empty paths (options not given)
// are skipped.
void check_outputs(const std::vector<OutputFile>& outputs, const std::vector<std::string>& inputs);

}  // namespace pondara
