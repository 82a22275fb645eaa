// What show_screen pushes to the window or the canvas: the frame's list of
// changed rectangles, made safe to copy. Shared by the desktop and the
// browser halves; no SDL.
#pragma once

#include "platform/screen.h"

// Takes the frame's changes from the screen record into out: the whole
// screen as one rectangle when all_changed (or when the count is out of
// range), otherwise each changed rectangle cut to the screen, empty ones
// left out. Returns how many rectangles out holds (0: nothing to push), and
// sets the record back to "all changed" for the next frame.
int take_changed_rects(screen_rect out[screen_context::max_changed]);
