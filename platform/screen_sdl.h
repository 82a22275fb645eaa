// The desktop screen's SDL surface, for the tools and tests that draw into
// a surface of their own or save the screen as an image. Only the desktop
// half implements this; the layers above the platform never include it.
#pragma once

#include <SDL/SDL.h>

// Makes surface (a 16-bit one) the screen: size, pixels and pitch from it,
// colours by its format. Null leaves no screen.
void screen_use_surface(SDL_Surface *surface);

// The surface the screen is, or null.
SDL_Surface *screen_surface();
