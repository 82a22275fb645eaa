// The scroll box: the white panel that shows a window of the text box
// bitmap, with a close button, up and down arrows and a scroll knob.
// tbx, tby, tbsc, tbon and tbpressed belong to the scene (scene/render.h);
// the pointer position dragx, dragy to the shell.
#pragma once

// Box state written here, in every frame in which the box is drawn.
extern int tbvis;      // text rows visible at the current opening
extern int tbstop;     // screen row of the top of the scroll track
extern int tbsch;      // length of the scroll track in rows
extern int tbscx;      // knob centre column
extern int tbscy;      // knob centre row

// Draws the box at opening scale (0..1) into the screen, writing layer and
// the hit identifiers into layers and click, clipped to the screen. Also
// scrolls by fontheight / 4 while an arrow is held.
void render_scrollbox(float scale, int layer, int closeid, int knobid, int bodyid);

// Sets tbyo from pointer row y on the scroll track (knob drag).
void textbox_drag(int y);
