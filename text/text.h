// The text box bitmap and its layout, the fading captions, and the intro
// titles made of letter images.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Text box ----------------------------------------------------------------
// The box's bitmap, laid out once per opening by textbox_layout and copied a
// window at a time by the scroll box, its place on screen and the control
// held down. Main thread only.
enum box_press {
  press_none = 0,   // no control held
  press_close = 1,  // the close button: closes the box on release
  press_up = 2,     // the up arrow: scrolls while held
  press_down = 3,   // the down arrow
};

struct textbox_state {
  uint16_t *tbab;  // tbaw pixels a row, or null before the first layout / after a failed growth
  int tbah;        // rows allocated: a multiple of fontheight, 16 lines at first, +8 per growth
  int used_rows;       // rows in use by the current text: whole lines x fontheight
  int tbyo;        // scroll offset: first bitmap row shown
  int tbx, tby;    // pixels, top-left corner of the box at full size
  const char *text;  // the text laid out last, or null
  int tbpressed;   // control held: a box_press
  // Written by the scroll box in every frame in which the box is drawn.
  int tbvis;       // text rows visible at the current opening
  int tbstop;      // screen row of the top of the scroll track
  int tbsch;       // length of the scroll track in rows
  int tbscx;       // knob centre column
  int tbscy;       // knob centre row
};
extern textbox_state textbox;

// Frees the bitmap and returns the text box to its start-up values.
void textbox_reset();

// Allocation used for the bitmap (malloc); tests replace it to make one fail.
extern void *(*text_alloc)(size_t bytes);

// Lays str out into the bitmap from row 0 with the box markup:
//   '{' left, '}' right, '|' centre (a mode, consumed anywhere, no width);
//   newline ends a line; runs of spaces are one; words wrap at tbaw and a
//   word wider than a line is broken. Sets used_rows, tbyo = 0 and text.
// A null str only resets used_rows and tbyo. On allocation failure shows the
// caption "out of memory !!!!" at once and leaves used_rows 0.
void textbox_layout(const char *str);

// ---- Fading captions ------------------------------------------------------
// One caption on screen row 0 and one queued follow-up. Strings are held by
// reference: they must stay unchanged while queued or shown.
// fade_in may be called from the timer thread (which then holds the scene
// lock) and from the main thread; the state below is guarded by the caption
// mutex. Lock order: scene lock first, then the caption mutex.
struct captions_state {
  const char *fadetext;      // caption shown, or null
  int fadex;                 // its left edge (may be negative)
  int fadepos;               // ticks since it started
  int fadeend;               // tick at which its fade-out begins: strlen + 90
  const char *nextfadetext;  // the queued caption, or null
  int nextfadex;             // its left edge
  // The sparkle of a fading caption draws a number per pixel brighter than
  // the fade's floor; a generator of its own keeps that off the C
  // library's rand(), whose sequence the scene relies on (and which would
  // otherwise depend on how many frames get drawn).
  uint32_t sparkle = 0x9e3779b9u;
  // What draw_caption printed in the frame before: the text and its left edge
  // (null: nothing), and whether in true shades, which print the same
  // pixels again as long as text and place stay.
  const char *printed;
  int printedx;
  int printedtrue;
};
extern captions_state captions;

// Centres the caption shown and the one queued again, for a new screen
// width or font.
void captions_recentre();

// Returns the captions to their start-up values: none shown or queued.
void captions_reset();

// Starts str at once when now is non-zero or nothing is showing (dropping
// the queue); otherwise queues it in place of any caption queued before.
void fade_in(const char *str, int now);

// Lets the caption shown fade out from the shade it has reached, as at the
// end of its time, and drops the queued one: the show is ending.
void captions_fade_out();

// Advances the caption's clock by step ticks: a caption that has faded out
// gives way to the queued one (which starts at tick 0, so the frame of the
// hand-over shows none) or ends. Returns 1 when no caption is active after
// the call, else 0. The tick calls it; drawing only prints.
int captions_step(int step);

// Prints the caption as its clock stands on screen row caption_top() with
// skytxtpal: fading in, in true shades, fading out, or nothing (no caption,
// or one at tick 0). Drawing again prints the same.
void draw_caption();

// Marks in the compositor's damage (draw/render.h) the pixels draw_caption
// will change in this frame: none when it prints the caption in true shades
// where it printed it in the frame before (drawn clipped, as draw_caption's
// true shades always are while the compositor clips), else where the
// caption goes and where the one before was.
void captions_note_damage();

// The caption line's first row: a twelfth of the font's height (one row of
// the small font), because both fonts have ink in their top glyph row and
// letters printed on screen row 0 would touch the screen's edge.
int caption_top();

// Rows from the top of the screen that the caption line takes.
int caption_rows();

// The widest a caption may be, in pixels: the screen less a margin of half
// a line's height at each side, and at most a readable measure of 36 line
// heights (about 70 characters) on wide screens. Longer notes are cut into
// pieces of this width; a caption is centred, so it keeps the margins.
int caption_width();

// ---- Intro titles ---------------------------------------------------------
// Three titles of letter images (llorder, introfont: assets/letters.h).
// Driven by the scene tick and drawn by the compositor, both under the
// scene lock.
struct title_rec {
  int32_t first;   // index of the title's first slot in llorder
  int32_t count;   // slots, letters and gaps; 0 in the fourth record ends the intro
  int32_t x;       // screen column of the centre of the first slot (set by intro_setup)
  int32_t endpos;  // song row (position * 64 + row) from which the title stops holding
};
constexpr int introslots = 18;  // slots of the longest title

struct intro_state {
  // (first, count, x, endpos): "the seed gardeners", "present", "florisong"
  // (llorder) and the terminator. x is set by intro_setup; endpos is the
  // song row where each title stops holding.
  title_rec introdat[4] = {{0, 18, 0, 110}, {18, 7, 0, 180}, {25, 9, 0, 310}, {0, 0, 0, 0}};
  int introappear[introslots];  // per slot: 0..24 visible in frame value / 4; < 0 waiting, -1 gone in the vanish
  float introzoom[introslots];  // per slot scale: 1.0 is 20 x 20 pixels
  int intropart;                // title shown 0..2, 3 when all are done
  int introdoing;               // phase: 0 appear, 1 shine, 2 vanish
  float introzoomtarg = 1.0f;   // scale letters settle at: 1.0 (small text) or 2.0 x text scale
  // With the big text, the next three are times the text scale.
  float introzoomsub = 0.2222222f;  // scale change per tick: 2/9 or 4/9
  int is1 = 10;                 // pen advance after letter 0 (and a gap when centring): 10 or 20
  int is2 = 17;                 // pen advance after any other letter: 17 or 34
  // A title wider than the screen is set on two lines, broken at the gap
  // nearest its middle: slots from split[t] on (count when it fits on one
  // line) go on the second line, which starts at x2[t].
  int split[4];
  int x2[4];
  int lineh;                    // rows between the two lines' centres
};
extern intro_state intro;

// Returns the titles to their start-up values.
void intro_reset();

// The song row the titles follow: position * 64 + row of the playing tune,
// or -1 while no tune is loaded. The program hands in its song clock; tests
// replace it to play a song position. Until then no tune is loaded.
extern int (*intro_songpos)();

// Title set-up: resets the choreography and centres the titles. Run when
// the scene enters part 1, after render_init has set the metrics.
void intro_setup();

// After the screen changed size: the titles set and placed again for it,
// each letter's zoom in the same proportion to its new target; the
// choreography goes on where it was.
void intro_resize();

// One 22 ms tick of the titles, following the first tune's song position.
void intro_timing();

// Draws title number title (intropart) for this frame; nothing for 3.
void render_intro_text(int title);

// Draws letter code (0..15) in animation frame (0..6) at scale zoom,
// centred on screen column x and row y, clipped to the screen.
void logoletter(int x, int y, int frame, float zoom, int code);
