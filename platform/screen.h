// The screen every layer above the platform draws into, and the few things
// the screen needs of the platform. Includes none of the program's own
// headers and no SDL: the desktop half (screen_desktop.cpp, SDL 1.2) and the
// browser half (screen_web.cpp) each implement it.
//
// The screen is always 16-bit pixels that the program draws into. On the
// desktop they are SDL's video surface itself; in the browser, whose SDL has
// only 32-bit screens, a buffer of our own that show_screen converts into
// the canvas.
#pragma once

#include <cstdint>

// What the layers know of the screen: its size and pixels, and the stage
// and text scales that the drawing module's layout derives from the size.
// A rectangle of the screen in pixels.
struct screen_rect {
  int x = 0, y = 0, w = 0, h = 0;
};

struct screen_context {
  // Size in pixels, 320 x 240 unless the command line says otherwise; set
  // before the drawing module starts.
  int w = 320, h = 240;
  uint16_t *pixels = nullptr;  // the frame's pixels, null until a screen is open
  int pitch = 0;               // pixels from one row to the next, >= w when open
  // Set by the layout (render_init): the stage's width unit, its rows and
  // top row, and the integer zoom of fonts, box and titles.
  int stage_unit = 0, stage_rows = 0, stage_top = 0, text_scale = 1;
  // What changed since the frame shown last, as the compositor tells it
  // before show_screen: at most max_changed rectangles inside the screen.
  // all_changed means the whole frame (so does a frame nobody described);
  // show_screen sets it again once the frame is shown.
  static constexpr int max_changed = 32;
  screen_rect changed[max_changed];
  int changed_count = 0;
  bool all_changed = true;
};

// The screen context, the one record of it.
screen_context &the_screen();

// Returns the screen context to its start-up values (320 x 240, no pixels).
// The pixels themselves belong to the platform half and stay as they are.
void screen_reset();

// Sets a w x h video mode, full screen or in a window the listener may
// resize (the platform then sends a resize event), and makes it the screen. 1 on success, 0 (platform_error says why).
int open_screen(int w, int h, bool full_screen);

// Sets a new size for the screen already open, keeping full screen or
// window; the pixels are new and hold nothing yet. 1, or 0 (platform_error
// says why; the screen is then whatever the platform left).
int resize_screen(int w, int h);

// Toggles full screen: on the desktop at the display's own size and back to
// the window's size, by a resize event the show answers; in the browser the
// page's full screen, whose resize the page passes on.
void toggle_full_screen();

// The pixel value of an 8-bit-per-channel colour on the screen.
uint16_t screen_colour(int r, int g, int b);

// Makes the screen's pixels writable for one frame: 1, or 0 when the
// surface cannot be locked now (the frame is then skipped).
int lock_screen();

// Ends the frame begun by lock_screen and shows it.
void show_screen();
