// Writing generated C++ data files for the text assets.
#include "tools/lib/text_emit.h"

#include <cstdio>

std::string c_array(const std::string &type, const std::string &name, const std::vector<int> &v,
                    int per_line, const std::string &comment) {
  std::string s;
  if (!comment.empty()) s += "// " + comment + "\n";
  s += "const " + type + " " + name + "[" + std::to_string(v.size()) + "] = {";
  for (size_t i = 0; i < v.size(); i++) {
    if (i % per_line == 0) s += "\n   ";
    s += " " + std::to_string(v[i]) + ",";
  }
  s += "\n};\n";
  return s;
}

bool write_file_atomic(const std::string &path, const std::string &text) {
  std::string tmp = path + ".tmp";
  FILE *fp = fopen(tmp.c_str(), "wb");
  if (!fp) {
    printf("cannot write %s\n", tmp.c_str());
    return false;
  }
  bool ok = fwrite(text.data(), 1, text.size(), fp) == text.size();
  ok = (fclose(fp) == 0) && ok;
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    remove(tmp.c_str());
    printf("cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}
