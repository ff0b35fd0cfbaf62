#pragma once
// SHA-256 (FIPS 180-4) of a file or of bytes, as lowercase hex: what `sha256sum` prints.
// Written here rather than taken from OpenSSL or Qt because the report is built for the
// Win32 program too, whose cross build has neither (docs/reports.md, "The study report").

#include <string>
#include <string_view>

namespace pondara::report {

std::string sha256_hex(std::string_view bytes);
// Reads the file in pieces; throws Error naming it when it cannot be read.
std::string sha256_file(const std::string& path);

}  // namespace pondara::report
