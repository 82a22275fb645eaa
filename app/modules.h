// Starting and ending the modules, in the one order the program, the
// recorder, the tools, the benchmarks and the tests all use.
#pragma once

// Returns every module's state to its start-up values (freeing what the
// modules hold): the state a fresh process has. The screen is the
// platform's and stays as it is.
void modules_reset();

// Starts the modules on the screen the platform opened (the_screen()), in
// order: drawing (render_init), shapes (shapes_init), text (text_init),
// the scene (scene_init: part 1), then hands the scene and the intro
// titles the program's pointer, volume bar, playlist and song clock.
// Returns 1, or 0 when a module failed (it printed why); what was
// allocated stays for modules_shut.
int modules_init();

// Gives the running show a w x h screen: the platform's screen takes the
// new size, the drawing buffers, shapes and fonts are made for it and the
// scene moves everything to the new layout, keeping its state (the tune
// plays on untouched). Sizes are raised to 256 x 192 at least, and one
// too big to count is refused. Returns 1, or 0 when the new screen or its
// buffers failed (it printed why).
int modules_resize(int w, int h);

// Frees what the modules hold (the tune, the text box bitmap, the drawing
// buffers). The audio device must be stopped.
void modules_shut();
