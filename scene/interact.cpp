// Pointer actions in the garden, and the now-playing caption with the
// composer's notes cut into screen-wide pieces.
#include "scene/render.h"

#include "assets/texts.h"
#include "assets/tunes.h"
#include "text/fonts.h"
#include "text/text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>


static const float pi = 3.14159265358979f;

// ---------------------------------------------------------------- pointer

// The row a plucked petal lands on, from a random number: in the stage's
// lowest tenth, and where the petal as it lies on the ground (its length
// and width eased to 1 and 0.2 on the way down) and its outline stay on
// screen. A stage reaching the bottom edge (4:3 and wider screens) has its
// tenth pressed into the rows above that.
int lowest_landing_row() { return the_screen().h - 1 - petal_reach(1.0f, 0.2f) - draw.layout.outline; }

static int landing_row(int random) {
  const screen_layout &l = draw.layout;
  const int top = l.stagey + (9 * l.stageh) / 10, band = l.stageh / 10;
  const int lowest = lowest_landing_row();
  const int pick = random % band;
  if (top + band - 1 <= lowest) return top + pick;
  if (lowest < top) return lowest > 0 ? lowest : 0;  // a screen too low for the tenth
  return top + (int)((int64_t)pick * (lowest - top + 1) / band);
}

static void launch_petal(int f, int k) {
  const flower_rec &fl = scene.flwr[f];
  petal_rec &p = scene.flwr[f].petals[k];
  fpet_rec &r = scene.fpt[scene.nextfpet];
  r.angle = p.angle;
  r.swayph = 0;
  r.len = fl.scale * p.len;
  r.wid = p.wid * fl.scale;
  r.x = p.px;
  r.y = p.py * 256;
  r.groundy = landing_row(rand());
  // a reused slot must not bake the box of its previous petal
  r.bx0 = r.bx1 = r.by0 = r.by1 = 0;
  r.landed = 0;
  r.flying = 1;
  scene.nextfpet = (scene.nextfpet + 1) & (nfpets - 1);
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
  if (id >= hit_petal0 && id <= hit_petal0_last) {
    int k = id - hit_petal0;
    launch_petal(0, k);
    if (k != host.playing()) host.play(k);
    show_now_playing(1);
  } else if (id >= hit_petal1 && id <= hit_petal1_last) {
    launch_petal(1, id - hit_petal1);
    textbox_layout(othertexts[id - hit_petal1]);
    scene.tbclos = 0;
    scene.tbon = 1;
  } else if (id == hit_head0 || id == hit_head1) {
    regrow(scene.flwr[id - hit_head0]);
  } else if (id == hit_sun) {
    start_part(part_sunset);
  } else if (id == hit_box_knob) {
    scene.dragger = 1;
    host.pointer->dragy = host.pointer->clicky;
  } else if (id == hit_box_close) {
    if (scene.tbon && scene.tbsc >= 1.0f) textbox.tbpressed = press_close;  // closes on release
  } else if (id == hit_box_body) {
    scene.wdragger = 1;
    pointer_state &in = *host.pointer;
    scene.wdxo = textbox.tbx - in.clickx, scene.wdyo = textbox.tby - in.clicky;
    in.dragx = in.clickx, in.dragy = in.clicky;
  } else if (id == hit_box_up) {
    textbox.tbpressed = press_up;
  } else if (id == hit_box_down) {
    textbox.tbpressed = press_down;
  } else if (id == hit_bfly || id == hit_bfly + 1) {
    scene.bflys[id - hit_bfly].falling = 1;
  } else if (id == hit_bonus_cloud) {
    if (host.playing() != bonus_tune) host.play(bonus_tune);
    show_now_playing(1);
  }
}

// ---------------------------------------------------------------- captions

void show_now_playing(int now) {
  char *composer = scene.nptxt + 256;
  snprintf(scene.nptxt, 256, "now playing: \"%s\" by %s", tunename[host.playing()], author[host.playing()]);
  // Narrow screens, and any line too wide for a caption, get the title and
  // the composer as two captions.
  if (the_screen().w < 320 || textlen(scene.nptxt) > caption_width()) {
    snprintf(scene.nptxt, 256, "now playing: \"%s\"", tunename[host.playing()]);
    snprintf(composer, 256, "by %s", author[host.playing()]);
    fade_in(scene.nptxt, now);
    scene.antxtptr = composer;  // the composer line is the first piece of the notes
  } else {
    fade_in(scene.nptxt, now);
    scene.antxtptr = authnotes[host.playing()];
  }
}

// Cuts the next piece off the notes at antxtptr into antxt: whole words
// while the line fits a caption's width (a lone word wider than that is
// kept whole). A piece that would not fit the buffer ends early; its words
// go on in the next piece, so nothing is lost and nothing overruns.
void nextauthnote() {
  if (!scene.antxtptr) return;
  const char *start = scene.antxtptr;
  const char *t = start;
  while (*t == ' ') t++;
  if (!*t) {
    scene.antxtptr = nullptr;
    return;
  }
  const size_t cap = sizeof scene.antxt - 1;
  size_t len = 0;  // characters of antxt in use (L)
  size_t i = 0;    // read position in t
  for (;;) {
    size_t w = i;  // where the word's leading spaces begin
    while (t[i] == ' ') i++;
    size_t ws = i;
    while (t[i] && t[i] != ' ') i++;
    size_t wl = i - ws;
    if (wl == 0) {  // only spaces were left: the notes end with the last word
      scene.antxtptr = start == scene.nptxt + 256 ? authnotes[host.playing()] : nullptr;
      break;
    }
    size_t at = len > 0 ? len + 1 : 0;
    if (at + wl > cap) {  // does not fit the buffer
      if (len > 0) {
        scene.antxtptr = t + w + 1;
      } else {
        memcpy(scene.antxt, t + ws, cap);
        scene.antxt[cap] = 0;
        scene.antxtptr = t + ws + cap;
      }
      break;
    }
    if (len > 0) scene.antxt[len] = ' ';
    memcpy(scene.antxt + at, t + ws, wl);
    scene.antxt[at + wl] = 0;
    if (textlen(scene.antxt) > caption_width()) {
      if (len > 0) {
        scene.antxt[len] = 0;  // drop the space and the new word
        scene.antxtptr = t + w + 1;
      } else {
        scene.antxtptr = t[i] ? t + i : nullptr;  // a lone word wider than the screen
      }
      break;
    }
    if (t[i]) {
      len = at + wl;
      continue;
    }
    // the notes end with this word; the composer line leads on to them
    scene.antxtptr = start == scene.nptxt + 256 ? authnotes[host.playing()] : nullptr;
    break;
  }
  fade_in(scene.antxt, 0);
}
