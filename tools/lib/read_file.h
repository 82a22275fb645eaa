// Reading an input file whole, with a bound: the tools' inputs (modules,
// scores) are small, so anything larger, or anything that is not a regular
// file (/dev/zero, a FIFO, a directory), is refused before it is read
// instead of being read until memory runs out.
#pragma once

#include <cstddef>
#include <string>

// Largest input a tool reads. The nine tunes are 1 to 4 KB as modules and
// about 20 KB as scores; a module's positions, tracks and instruments are
// bounded by its 16-bit counts well below this.
constexpr size_t max_input_bytes = 16u << 20;  // 16 MiB

// Reads the regular file at path into out; false with *error set to one
// line ("PATH: not a regular file", "PATH: larger than 16 MiB", or the
// system's reason).
bool read_input_file(const std::string &path, std::string &out, std::string *error = nullptr,
                     size_t max_bytes = max_input_bytes);
