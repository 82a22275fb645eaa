// A fresh folder under /tmp for one test, removed with everything in it when
// the test is done.
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

struct temp_dir {
  std::string path;
  temp_dir() {
    char name[] = "/tmp/florisong-test-XXXXXX";
    path = mkdtemp(name);
  }
  ~temp_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  temp_dir(const temp_dir &) = delete;
  temp_dir &operator=(const temp_dir &) = delete;
  std::string operator/(const std::string &f) const { return path + "/" + f; }
  // The names in the folder, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> v;
    if (DIR *d = opendir(path.c_str())) {
      while (dirent *e = readdir(d))
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) v.push_back(e->d_name);
      closedir(d);
    }
    std::sort(v.begin(), v.end());
    return v;
  }
};
