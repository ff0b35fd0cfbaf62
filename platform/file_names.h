#pragma once
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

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

}  // namespace pondara
