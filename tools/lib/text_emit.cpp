// Writing generated C++ data files for the text assets.
#include "tools/lib/text_emit.h"

#include "tools/lib/atomic_file.h"
#include "tools/lib/cli.h"

#include <cstdio>

// The array size is written out from v.size(), and every value, the last included, gets a trailing
// comma, which an initializer list allows.
std::string c_array(const std::string &type, const std::string &name, const std::vector<int> &v,
                    int per_line, const std::string &comment) {
  std::string s;
  if (!comment.empty()) s += "// " + comment + "\n";
  s += "const " + type + " " + name + "[" + std::to_string(v.size()) + "] = {";
  for (size_t i = 0; i < v.size(); i++) {
    // The index modulo per_line starts a new row, so per_line must not be zero; 4 breaks before
    // values 0, 4 and 8.
    if (i % per_line == 0) s += "\n   ";
    s += " " + std::to_string(v[i]) + ",";
  }
  s += "\n};\n";
  return s;
}

bool write_file_atomic(const std::string &path, const std::string &text) {
  std::string error;
  if (!write_whole_file(path, text.data(), text.size(), &error)) {
    cli_error("%s", error.c_str());
    return false;
  }
  return true;
}
