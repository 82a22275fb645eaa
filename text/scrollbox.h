// The scroll box: the white panel that shows a window of the text box
// bitmap, with a close button, up and down arrows and a scroll knob. Its
// state is the text box's (text/text.h).
#pragma once

#include "platform/screen.h"
#include "text/text.h"

// Draws the box at opening scale (0..1) into the screen, writing layer and
// the hit identifiers into layers and click, clipped to the screen; the
// close button shows while the pointer (pointerx, pointery) is over the
// box, and a held arrow pressed in.
void render_scrollbox(float scale, int layer, int closeid, int knobid, int bodyid,
                      int pointerx, int pointery);

// One tick of a held arrow: scrolls the text by fontheight / 4, within it,
// while the box at this opening scale shows its arrows.
void textbox_hold_step(float scale);

// Whether the pointer at (pointerx, pointery) is over the box: the close
// button shows.
int scrollbox_hover(int pointerx, int pointery);

// The pixels render_scrollbox covers at opening scale (0..1), unclipped;
// empty (w = 0) when it draws nothing.
screen_rect scrollbox_area(float scale);

// Sets tbyo from pointer row y on the scroll track (knob drag).
void textbox_drag(int y);

// Scrolls the text to row offset yo, held within the text (wheel, finger).
void textbox_scroll_to(int yo);

// Rows of the box's upper edge, from its top: its title, by which a finger
// drags the box (below it, a finger scrolls the text).
int textbox_title_rows();
