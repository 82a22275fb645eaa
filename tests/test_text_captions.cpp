// Fading captions: the timeline, cutting off, the one-caption queue, and
// what each phase prints on the top rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include <cstring>
#include <string>
#include <thread>

#include "draw/render.h"
#include "support/text_screen.h"
#include "text/fonts.h"
#include "text/text.h"

namespace {

// A frame of the garden: the tick moves the caption's clock by step, then
// the frame prints it. Returns what the step returned.
int step_and_draw(int step) {
  int none = captions_step(step);
  draw_caption();
  return none;
}

// Runs step_and_draw(1) until it returns 1; the number of calls it took.
int ticks_until_idle(int limit = 10000) {
  for (int n = 1; n <= limit; n++)
    if (step_and_draw(1)) return n;
  return -1;
}

TEST(Captions, IdleDrawsNothing) {
  text_screen s(320, 240);
  for (int i = 0; i < 3; i++) EXPECT_EQ(step_and_draw(1), 1);
  EXPECT_EQ(captions.fadepos, 0);
  for (int x = 0; x < 320; x++) ASSERT_EQ(s.px(x, 0), draw_screen::paper);
}

TEST(Captions, LifetimeIsLengthPlus121Ticks) {
  text_screen s(320, 240);
  for (const char *t : {"", "hello", "a caption of exactly forty characters !!"}) {
    fade_in(t, 0);
    EXPECT_EQ(captions.fadeend, (int)strlen(t) + 90);
    EXPECT_EQ(ticks_until_idle(), (int)strlen(t) + 121) << '"' << t << '"';
    EXPECT_EQ(captions.fadetext, nullptr);
  }
}

TEST(Captions, PhasesPrintWhatTheyShould) {
  text_screen s(320, 240);
  const char *t = "hello";
  int x = (320 - textlen(t)) / 2;
  const int top = caption_top();
  s.clear();
  textprint(x, top, t, draw.skytxtpal);
  std::vector<uint16_t> full = s.rows(0, caption_rows());
  s.clear();
  fade_in(t, 1);
  EXPECT_EQ(captions.fadex, x);
  EXPECT_EQ(step_and_draw(40), 0);  // holding
  EXPECT_EQ(s.rows(0, caption_rows()), full);
  s.clear();
  EXPECT_EQ(step_and_draw(0), 0) << "a step of 0 redraws";
  EXPECT_EQ(s.rows(0, caption_rows()), full);
  s.clear();
  EXPECT_EQ(step_and_draw(95 + 30 - 40), 0);  // fadepos 125 of 126: level 1, all paper
  for (int c = 0; c < textlen(t); c++) ASSERT_EQ(s.px(x + c, top), draw.skytxtpal[4]);
  EXPECT_EQ(step_and_draw(1), 1);
}

// Both fonts have ink in their top glyph row: at every font size the
// caption starts below the screen's top row, which keeps the sky.
TEST(Captions, LettersNeverTouchTheTopRow) {
  for (auto [w, h] : {std::pair{320, 240}, {640, 480}, {1280, 720}, {1920, 1080}, {3840, 2160}}) {
    text_screen s(w, h);
    s.clear();
    fade_in("\"held\" by little wren, lightly", 1);
    step_and_draw(40);
    std::vector<uint16_t> top = s.rows(0, 1);
    for (int x = 0; x < w; x++) ASSERT_EQ(top[x], draw_screen::paper) << w << "x" << h << ", column " << x;
    EXPECT_GE(caption_top(), 1);
    std::vector<uint16_t> line = s.rows(caption_top(), caption_rows());
    EXPECT_GT(std::count_if(line.begin(), line.end(), [](uint16_t v) { return v != draw_screen::paper; }), 0)
        << w << "x" << h << ": the caption is drawn";
    step_and_draw(1000);
  }
}

TEST(Captions, NowCutsOffAndRestartsAtStep) {
  text_screen s(320, 240);
  fade_in("first", 0);
  fade_in("queued", 0);
  step_and_draw(50);
  fade_in("second", 1);
  EXPECT_STREQ(captions.fadetext, "second");
  EXPECT_EQ(captions.fadepos, 0);
  EXPECT_EQ(captions.nextfadetext, nullptr) << "the queue is dropped";
  step_and_draw(3);
  EXPECT_EQ(captions.fadepos, 3) << "the new caption starts fading in at level step";
}

TEST(Captions, QueueKeepsOnlyTheLast) {
  text_screen s(320, 240);
  fade_in("shown", 0);
  fade_in("dropped", 0);
  fade_in("kept", 0);
  EXPECT_STREQ(captions.fadetext, "shown");
  EXPECT_STREQ(captions.nextfadetext, "kept");
  EXPECT_EQ(captions.nextfadex, (320 - textlen("kept")) / 2);
  // "shown" ends: the hand-over frame promotes "kept" and prints nothing.
  for (int i = 0; i < 5 + 120; i++) ASSERT_EQ(step_and_draw(1), 0);
  s.clear();
  EXPECT_EQ(step_and_draw(1), 0);
  EXPECT_STREQ(captions.fadetext, "kept");
  EXPECT_EQ(captions.fadepos, 0);
  for (int x = 0; x < 320; x++) ASSERT_EQ(s.px(x, 0), draw_screen::paper) << "no caption this frame";
  EXPECT_EQ(ticks_until_idle(), 4 + 121);
}

TEST(Captions, LargeStepsSkipPhases) {
  text_screen s(320, 240);
  fade_in("skip", 0);
  EXPECT_EQ(step_and_draw(94), 0);  // past the fade-in and the hold at once
  EXPECT_EQ(captions.fadepos, 94);
  EXPECT_EQ(step_and_draw(500), 1) << "a step past the fade-out ends the caption";
  fade_in("wide ", 0);
  fade_in("next", 0);
  EXPECT_EQ(step_and_draw(1000), 0) << "a queued caption is promoted";
  EXPECT_STREQ(captions.fadetext, "next");
}

TEST(Captions, WideCaptionsGetANegativeEdge) {
  text_screen s(256, 192);
  std::string wide(80, 'w');  // 800 pixels
  fade_in(wide.c_str(), 1);
  EXPECT_EQ(captions.fadex, (256 - 800) / 2);
  step_and_draw(40);
  EXPECT_NE(s.px(0, caption_top()), draw_screen::paper);
  EXPECT_NE(s.px(255, caption_top()), draw_screen::paper);
}

TEST(Captions, StartedFromAnotherThread) {
  text_screen s(320, 240);
  // The timer thread queues idle lines while the main thread draws; the
  // drawing goes on until the last line is queued, however the two are
  // scheduled, so a caption is always showing at the end.
  std::atomic<bool> done{false};
  std::thread timer([&done] {
    for (int i = 0; i < 2000; i++) fade_in(i % 2 ? "one" : "two", i % 7 == 0);
    done = true;
  });
  while (!done) step_and_draw(3);
  timer.join();
  ASSERT_NE(captions.fadetext, nullptr);
  EXPECT_TRUE(!strcmp(captions.fadetext, "one") || !strcmp(captions.fadetext, "two"));
  EXPECT_EQ(captions.fadeend, 93);
}

}  // namespace
