// The text box bitmap and its layout, the fading captions, and the intro
// titles made of letter images.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Text box bitmap ------------------------------------------------------
// Laid out once per opening by textbox_layout, copied a window at a time by
// the scroll box. Main thread only.
extern uint16_t *tbab;  // tbaw pixels a row, or null before the first layout / after a failed growth
extern int tbah;        // rows allocated: a multiple of fontheight, 16 lines at first, +8 per growth
extern int tbauh;       // rows in use by the current text: whole lines x fontheight
extern int tbyo;        // scroll offset: first bitmap row shown

// Allocation used for the bitmap (malloc); tests replace it to make one fail.
extern void *(*text_alloc)(size_t bytes);

// Lays str out into the bitmap from row 0 with the box markup:
//   '{' left, '}' right, '|' centre (a mode, consumed anywhere, no width);
//   newline ends a line; runs of spaces are one; words wrap at tbaw and a
//   word wider than a line is broken. Sets tbauh and tbyo = 0.
// A null str only resets tbauh and tbyo. On allocation failure shows the
// caption "out of memory !!!!" at once and leaves tbauh 0.
void textbox_layout(const char *str);

// ---- Fading captions ------------------------------------------------------
// One caption on screen row 0 and one queued follow-up. Strings are held by
// reference: they must stay unchanged while queued or shown.
// fade_in may be called from the timer thread (which then holds the scene
// lock) and from the main thread; the state below is guarded by the caption
// mutex. Lock order: scene lock first, then the caption mutex.
extern const char *fadetext;      // caption shown, or null
extern int fadex;                 // its left edge (may be negative)
extern int fadepos;               // ticks since it started
extern int fadeend;               // tick at which its fade-out begins: strlen + 90
extern const char *nextfadetext;  // the queued caption, or null
extern int nextfadex;             // its left edge

// Starts str at once when now is non-zero or nothing is showing (dropping
// the queue); otherwise queues it in place of any caption queued before.
void fade_in(const char *str, int now);

// Advances the caption by step ticks and prints it on screen row 0 with
// skytxtpal. Returns 1 when no caption is active after the call, else 0.
int do_fade(int step);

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
extern title_rec introdat[4];

constexpr int introslots = 18;  // slots of the longest title
extern int introappear[introslots];  // per slot: 0..24 visible in frame value / 4; < 0 waiting, -1 gone in the vanish
extern float introzoom[introslots];  // per slot scale: 1.0 is 20 x 20 pixels
extern int intropart;        // title shown 0..2, 3 when all are done
extern int introdoing;       // phase: 0 appear, 1 shine, 2 vanish
extern float introzoomtarg;  // scale letters settle at: 1.0 (sh < 400) or 2.0
extern float introzoomsub;   // scale change per tick: 2/9 or 4/9
extern int is1;              // pen advance after letter 0 (and a gap when centring): 10 or 20
extern int is2;              // pen advance after any other letter: 17 or 34

// The song row the titles follow: position * 64 + row of the playing tune,
// or -1 while no tune is loaded. Tests replace it to play a song position.
extern int (*intro_songpos)();

// Title set-up: resets the choreography and centres the titles. Run when
// the scene enters part 1, after render_init has set the metrics.
void intro_setup();

// One 22 ms tick of the titles, following the first tune's song position.
void intro_timing();

// Draws title number title (intropart) for this frame; nothing for 3.
void render_intro_text(int title);

// Draws letter code (0..15) in animation frame (0..6) at scale zoom,
// centred on screen column x and row y, clipped to the screen.
void logoletter(int x, int y, int frame, float zoom, int code);
