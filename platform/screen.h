// What every layer above the platform shares: the screen's size and its
// surface, the few things the screen needs of the platform, and SDL's
// types. Includes none of the program's own headers.
//
// The screen is always a 16-bit surface that the program draws into. On the
// desktop it is SDL's video surface itself; in the browser, whose SDL has
// only 32-bit screens, it is a buffer of our own that show_screen converts
// into the canvas.
#pragma once

#include <SDL/SDL.h>
#include <cstdint>

// Screen size in pixels, 320 x 240 unless the command line says otherwise;
// set before the drawing module starts.
inline int sw = 320, sh = 240;

// The video surface everything is drawn into, null until the mode is set.
inline SDL_Surface *screen = nullptr;

// Sets a w x h video mode (flags as SDL_SetVideoMode takes them) and returns
// the 16-bit surface to draw into, or null (SDL_GetError says why).
SDL_Surface *open_screen(int w, int h, uint32_t flags);

// The pixel value of an 8-bit-per-channel colour on the screen.
uint16_t screen_colour(int r, int g, int b);

// Makes the screen's pixels writable for one frame: 1, or 0 when the
// surface cannot be locked now (the frame is then skipped).
int lock_screen();

// Ends the frame begun by lock_screen and shows it.
void show_screen();

// Toggles full screen (the page's full screen in the browser).
void toggle_full_screen();
