// The heaviest module the format allows, for speed and bit-identity checks:
// 16 channels at speed multiplier 4 (four replayer frames per 1/50 s), every
// voice a swept square with a filter sweep, ring modulation and vibrato,
// retriggered every six frames so the performance lists never rest.
#pragma once

#include "support/module_builder.h"

namespace mb {

mb::module worst_case_module();

}  // namespace mb
