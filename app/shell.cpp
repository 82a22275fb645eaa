// The program shell: start-up, options, the event loop and shut-down.
#include "app/shell.h"

int sw = 320, sh = 240;
SDL_Surface *screen = nullptr;
std::atomic<int> volume{16};
std::atomic<int> voltimer{0};
std::atomic<int> paused{0};
int clickx, clicky, clicked, dragx, dragy, enddragger;
