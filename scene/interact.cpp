// Pointer actions in the garden, and the now-playing caption with the
// composer's notes cut into screen-wide pieces.
#include "scene/render.h"

#include "app/audio.h"
#include "app/shell.h"
#include "assets/texts.h"
#include "text/fonts.h"
#include "text/text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

char nptxt[512];
char antxt[512];
const char *antxtptr;

static const float pi = 3.14159265358979f;

// ---------------------------------------------------------------- pointer

static void launch_petal(int f, int k) {
  const flower_rec &fl = flwr[f];
  petal_rec &p = flwr[f].petals[k];
  fpet_rec &r = fpt[nextfpet];
  r.angle = p.angle;
  r.swayph = 0;
  r.len = fl.scale * p.len;
  r.wid = p.wid * fl.scale;
  r.x = p.px;
  r.y = p.py * 256;
  r.groundy = rand() % (sh / 10) + (9 * sh) / 10;  // the lowest tenth
  // a reused slot must not bake the box of its previous petal
  r.bx0 = r.bx1 = r.by0 = r.by1 = 0;
  r.landed = 0;
  r.flying = 1;
  nextfpet = (nextfpet + 1) & (nfpets - 1);
  p.attached = 0;
}

// Plucked petals come back closed and unfold one after the other.
static void regrow(flower_rec &fl) {
  float n = 0;
  for (petal_rec &p : fl.petals) {
    if (p.attached) continue;
    p.phase = pi, p.amp = 0.8f;
    p.len = p.wid = n;
    p.wobbling = 0, p.opening = 1, p.attached = 1;
    n -= 1;
  }
}

void user_interaction(int id) {
  if (id >= 1 && id <= 8) {
    launch_petal(0, id - 1);
    if (id - 1 != ctune) start_tune(id - 1);
    show_now_playing(1);
  } else if (id >= 9 && id <= 16) {
    launch_petal(1, id - 9);
    textbox_layout(othertexts[id - 9]);
    tbclos = 0;
    tbon = 1;
  } else if (id == 17 || id == 18) {
    regrow(flwr[id - 17]);
  } else if (id == 19) {
    start_part(8);
  } else if (id == 20) {
    dragger = 1;
    dragy = clicky;
  } else if (id == 21) {
    if (tbon && tbsc >= 1.0f) tbpressed = 1;  // closes on release
  } else if (id == 22) {
    wdragger = 1;
    wdxo = tbx - clickx, wdyo = tby - clicky;
    dragx = clickx, dragy = clicky;
  } else if (id == 23) {
    tbpressed = 2;
  } else if (id == 24) {
    tbpressed = 3;
  } else if (id == 100 || id == 101) {
    bflys[id - 100].falling = 1;
  } else if (id == 202) {
    if (ctune != 8) start_tune(8);  // the bonus tune
    show_now_playing(1);
  }
}

// ---------------------------------------------------------------- captions

void show_now_playing(int now) {
  char *composer = nptxt + 256;
  if (sw < 320) {
    snprintf(nptxt, 256, "now playing: \"%s\"", tunename[ctune]);
    snprintf(composer, 256, "by %s", author[ctune]);
    fade_in(nptxt, now);
    antxtptr = composer;  // the composer line is the first piece of the notes
  } else {
    snprintf(nptxt, 256, "now playing: \"%s\" by %s", tunename[ctune], author[ctune]);
    fade_in(nptxt, now);
    antxtptr = authnotes[ctune];
  }
}

// Cuts the next piece off the notes at antxtptr into antxt: whole words
// while the line fits the screen width (a lone word wider than the screen is
// kept whole). A piece that would not fit the buffer ends early; its words
// go on in the next piece, so nothing is lost and nothing overruns.
void nextauthnote() {
  if (!antxtptr) return;
  const char *start = antxtptr;
  const char *t = start;
  while (*t == ' ') t++;
  if (!*t) {
    antxtptr = nullptr;
    return;
  }
  const size_t cap = sizeof antxt - 1;
  size_t len = 0;  // characters of antxt in use (L)
  size_t i = 0;    // read position in t
  for (;;) {
    size_t w = i;  // where the word's leading spaces begin
    while (t[i] == ' ') i++;
    size_t ws = i;
    while (t[i] && t[i] != ' ') i++;
    size_t wl = i - ws;
    if (wl == 0) {  // only spaces were left: the notes end with the last word
      antxtptr = start == nptxt + 256 ? authnotes[ctune] : nullptr;
      break;
    }
    size_t at = len > 0 ? len + 1 : 0;
    if (at + wl > cap) {  // does not fit the buffer
      if (len > 0) {
        antxtptr = t + w + 1;
      } else {
        memcpy(antxt, t + ws, cap);
        antxt[cap] = 0;
        antxtptr = t + ws + cap;
      }
      break;
    }
    if (len > 0) antxt[len] = ' ';
    memcpy(antxt + at, t + ws, wl);
    antxt[at + wl] = 0;
    if (textlen(antxt) > sw) {
      if (len > 0) {
        antxt[len] = 0;  // drop the space and the new word
        antxtptr = t + w + 1;
      } else {
        antxtptr = t[i] ? t + i : nullptr;  // a lone word wider than the screen
      }
      break;
    }
    if (t[i]) {
      len = at + wl;
      continue;
    }
    // the notes end with this word; the composer line leads on to them
    antxtptr = start == nptxt + 256 ? authnotes[ctune] : nullptr;
    break;
  }
  fade_in(antxt, 0);
}
