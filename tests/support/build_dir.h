// Where the tools were built: every test program sets FLORISONG_BUILD_DIR
// at start (tests/headless.cpp) unless the caller chose another.
#pragma once

#include <cstdlib>
#include <string>

inline std::string build_dir() {
  const char *dir = getenv("FLORISONG_BUILD_DIR");
  return dir ? dir : "";
}
