#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

namespace pondara {

// Joins texts into a file name after dropping each text's trailing blanks, so a stem
// "run1  " and ".txt" give "run1.txt". Nothing else is changed: a stem that already ends
// in ".txt" gets a second ".txt".
std::string concat_file_name(std::initializer_list<std::string_view> parts);

}  // namespace pondara
