// The screen context, shared by the desktop and the browser halves.
#include "platform/screen.h"

static screen_context context;

screen_context &the_screen() { return context; }

void screen_reset() { context = screen_context{}; }
