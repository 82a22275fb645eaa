// Every caption the garden shows fits the screen it is shown on: the
// now-playing line (on narrow screens the title and the composer line), the
// pieces of the composer's notes and the idle lines, at the narrowest screen
// (256 wide), the default (320) and at 640 x 480, where the big font is used.
// A caption wider than the screen is cut at both edges and reads as nonsense;
// one that runs to a few pixels of the edges looks cramped, so each keeps a
// margin of half a line's height, and on very wide screens the notes are cut
// to a readable measure (36 line heights) instead of running across.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/audio.h"
#include "draw/render.h"
#include "scene/render.h"
#include "support/text_screen.h"
#include "text/fonts.h"
#include "text/text.h"
#include "tools/lib/text_assets.h"

namespace {

// Every caption of tune k in the order the garden shows them: the title
// caption, then each piece nextauthnote cuts (the composer line first on
// narrow screens) until the notes run out.
std::vector<std::string> tune_captions(int k) {
  std::vector<std::string> out;
  audio.ctune = k;
  show_now_playing(1);
  out.push_back(captions.fadetext);
  for (int n = 0; scene.antxtptr && n < 100; n++) {
    captions.fadetext = captions.nextfadetext = nullptr;  // nothing showing: the next piece starts at once
    nextauthnote();
    if (captions.fadetext) out.push_back(captions.fadetext);
  }
  return out;
}

TEST(CaptionsFit, EveryCaptionAtEveryScreenWidth) {
  struct {
    int w, h;
  } screens[] = {{256, 192}, {320, 240}, {640, 480},
                 // the big font on a screen narrower than 640, a tall one,
                 // and the zoomed fonts
                 {560, 600}, {256, 1000}, {1920, 1080}, {3440, 1440}, {3840, 1080}};
  for (auto s : screens) {
    text_screen ts(s.w, s.h);
    ASSERT_TRUE(ts.ok);
    SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h) + (the_screen().h < 400 ? ", small font" : ", big font"));
    const int widest = std::min(the_screen().w - font.fontheight, 36 * font.fontheight);
    auto fits = [&](const char *c) { return textlen(c) <= widest; };
    int longest = 0;
    for (int k = 0; k < tune_count; k++) {
      std::vector<std::string> caps = tune_captions(k);
      ASSERT_GE(caps.size(), 2u) << "tune " << k << " shows its title and its notes";
      for (const std::string &c : caps) {
        EXPECT_TRUE(fits(c.c_str())) << "tune " << k << ": \"" << c << "\" is " << textlen(c.c_str())
                                     << " pixels wide, room for " << widest;
        longest = std::max(longest, textlen(c.c_str()));
      }
    }
    EXPECT_GT(longest, widest - 12 * font.fontheight) << "the notes are cut to the width they have";
    for (const char *const *t = text_asset_tables().idle_captions; *t; t++)
      EXPECT_TRUE(fits(*t)) << "idle line \"" << *t << "\" is " << textlen(*t) << " pixels wide";
    scene_reset();
    start_part(part_garden);
    ASSERT_TRUE(captions.fadetext);
    EXPECT_TRUE(fits(captions.fadetext)) << "the garden's hint \"" << captions.fadetext << "\"";
  }
  audio.ctune = 0;
}

}  // namespace
