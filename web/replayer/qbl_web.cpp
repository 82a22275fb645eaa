// The WebAssembly replayer is the replayer library itself, its calls
// exported by the link options (cmake/web.cmake); this file only gives the
// target a source of its own.
#include "replayer/qbl_replay.h"
