#pragma once
// Evaluations and sizing results as bytes, so that another process (an MPI rank) can
// compute a design and hand its result back: everything the tables, Python and the
// per-year table read, each number by its bits. The record a design ran on does not
// travel: the evaluation that comes back has the run's design values, without its record.

#include <string>
#include <vector>

#include "shell/studies/sizing.h"
#include "shell/studies/study.h"

namespace pondara::studies {

std::string evaluation_bytes(const Evaluation& e);
// Throws Error for bytes that are not an evaluation_bytes.
Evaluation evaluation_from_bytes(const std::string& bytes);

std::string sizing_bytes(const SizingResult& r);
SizingResult sizing_from_bytes(const std::string& bytes);

// A table row's cells, each by its length, so that any text (commas, quotes, line ends)
// comes back as it went.
std::string cells_bytes(const std::vector<std::string>& cells);
// Throws Error for bytes that are not a cells_bytes.
std::vector<std::string> cells_from_bytes(const std::string& bytes);

}  // namespace pondara::studies
