// Linked into every test program: tests run headless, whoever starts them
// (ctest, a debugger, a shell), unless the caller chose other drivers.
#include <cstdlib>

namespace {
const int headless = [] {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("FLORISONG_BUILD_DIR", FLORISONG_BUILD_DIR, 0);
  return 0;
}();
}  // namespace
