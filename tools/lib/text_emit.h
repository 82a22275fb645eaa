// Writing generated C++ data files for the text assets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// "const <type> <name>[] = {...};" with `per_line` values a line, after an
// optional comment line. Values are printed as signed integers.
std::string c_array(const std::string &type, const std::string &name, const std::vector<int> &v,
                    int per_line, const std::string &comment = "");

// Writes text to path through a temporary file renamed on success, so a
// failed run never leaves a partial file. Prints one line on stderr on
// failure.
bool write_file_atomic(const std::string &path, const std::string &text);
