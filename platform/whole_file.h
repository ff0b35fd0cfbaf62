#pragma once
// Every output file of the program is written whole: first under a temporary name beside
// its final one, then renamed over it only when complete. A failure half way (a full disk,
// an error thrown by the writer, SIGINT or SIGTERM) leaves the older file as it was and no
// temporary file behind. The summary, the per-run reports and hourly series, the results
// of the studies, the rainfall files and the pictures all go through here.

#include <filesystem>
#include <string>
#include <string_view>

namespace pondara {

// One file being replaced. The temporary file is the writer's to create and fill; commit()
// renames it over the final name; without commit() the destructor removes it.
//  - A final name that is a directory is refused here, before anything is written.
//  - A final name that exists and is no regular file (a terminal, /dev/stdout, a pipe)
//    cannot be replaced by a rename: temp() is then the final name itself, written in place.
//  - A symbolic link is followed: the file it points to is replaced and the link kept.
//  - Until commit() or destruction, SIGINT and SIGTERM remove the temporary file before
//    they end the program (when the program left them at their default).
class FileReplacement {
 public:
  explicit FileReplacement(std::filesystem::path final_path);
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement();

  const std::filesystem::path& final_path() const { return final_path_; }
  const std::filesystem::path& temp() const { return temp_; }
  bool in_place() const { return temp_ == target_; }

  // Renames the temporary file into place; Error "cannot replace the file: <reason>"
  // naming the final name otherwise (the temporary file is removed then).
  void commit();
  // Removes the temporary file; the final one stays as it was.
  void abandon();

 private:
  std::filesystem::path final_path_;  // as the caller named it, for messages
  std::filesystem::path target_;      // what is replaced: the final name, links followed
  std::filesystem::path temp_;
  std::string temp_text_;  // the temporary name as the signal handler removes it
  bool done_ = false;
  int guard_slot_ = -1;
};

// Writes `bytes` as the whole new content of `path` through a FileReplacement. Errors name
// `path`: "cannot write: a directory has this name", "cannot create the file: <reason>",
// "cannot write the file: <reason>", "cannot replace the file: <reason>".
void write_whole_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace pondara
