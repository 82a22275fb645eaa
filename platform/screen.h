// What every layer above the platform shares: the screen's size and its
// surface, and SDL's types. Includes none of the program's own headers.
#pragma once

#include <SDL/SDL.h>

// Screen size in pixels, 320 x 240 unless the command line says otherwise;
// set before the drawing module starts.
inline int sw = 320, sh = 240;

// The video surface everything is drawn into, null until the mode is set.
inline SDL_Surface *screen = nullptr;
