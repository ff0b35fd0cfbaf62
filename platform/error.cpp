#include "error.h"

#include <utility>

namespace pondara {

namespace {

// "run 3: rain/x.txt, line 12, field 2: <detail>", leaving out every unknown part.
std::string compose(const std::string& detail, const std::string& file, long line, int field,
                    int run) {
  std::string where;
  auto add = [&where](const std::string& part) {
    if (!where.empty()) where += ", ";
    where += part;
  };
  if (!file.empty()) add(file);
  if (line > 0) add("line " + std::to_string(line));
  if (field > 0) add("field " + std::to_string(field));

  std::string text;
  if (run > 0) text = "run " + std::to_string(run) + ": ";
  if (!where.empty()) text += where + ": ";
  return text + detail;
}

}  // namespace

Error::Error(std::string detail, std::string file, long line, int field, int run)
    : std::runtime_error(compose(detail, file, line, field, run)),
      detail_(std::move(detail)),
      file_(std::move(file)),
      line_(line),
      field_(field),
      run_(run) {}

Error Error::in_run(int run) const { return Error(detail_, file_, line_, field_, run); }

}  // namespace pondara
