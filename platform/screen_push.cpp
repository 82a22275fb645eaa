// The frame's changed rectangles, cut to the screen for the presenters.
#include "platform/screen_push.h"

#include <algorithm>

int take_changed_rects(screen_rect out[screen_context::max_changed]) {
  screen_context &c = the_screen();
  int n = 0;
  if (c.all_changed || c.changed_count < 0 || c.changed_count > screen_context::max_changed) {
    out[n++] = screen_rect{0, 0, c.w, c.h};
  } else {
    // A rectangle reaching past an edge would copy memory beside the frame.
    for (int i = 0; i < c.changed_count; i++) {
      const screen_rect &r = c.changed[i];
      long long x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
      long long x1 = std::min((long long)r.x + r.w, (long long)c.w);
      long long y1 = std::min((long long)r.y + r.h, (long long)c.h);
      if (x1 > x0 && y1 > y0) out[n++] = screen_rect{(int)x0, (int)y0, (int)(x1 - x0), (int)(y1 - y0)};
    }
  }
  c.all_changed = true;
  c.changed_count = 0;
  return n;
}
