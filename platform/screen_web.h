// The browser's screen as the page's own code sees it: what showing the
// last frame cost. Only the browser half implements this; the layers above
// the platform never include it.
#pragma once

#include "platform/screen.h"

// The last show_screen: milliseconds spent converting the changed pixels
// into canvas pixels and handing them to the canvas (putImageData), and
// how many pixels that was.
struct push_costs {
  double convert_ms = 0, put_ms = 0;
  long pixels = 0;
};
const push_costs &last_push();
