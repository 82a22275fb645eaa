// Saving a frame: the screen surface written to an image file that ordinary
// viewers open (convert x.bmp x.png makes a PNG of it).
#pragma once

#include <SDL/SDL.h>

// Writes the surface's w x h pixels to path as a 24-bit BMP. Colours are
// widened to 8 bits per channel by SDL_GetRGB, so 16-bit white is 255, 255,
// 255. The file is written whole or not at all (atomic_file). Returns 1, or
// 0 after printing one line ("SDL says: ..." or "Cannot write <path>").
int frame_image_save(SDL_Surface *surface, const char *path);
