// Temporary weak stand-ins for the scene symbols that drawing uses, so the
// drawing tests link without the whole show (whose assets are still being
// written). A real definition in the library wins over these.
#include "draw/render.h"
#include "scene/render.h"

__attribute__((weak)) fpet_rec fpt[nfpets];
__attribute__((weak)) int sunx, suny, sunr;
__attribute__((weak)) float sunang;
__attribute__((weak)) void start_part(int) {}

// Referenced by draw_screen, so the linker takes this file from the archive
// before it looks for the scene's own definitions.
int pending_draw_linked = 1;
