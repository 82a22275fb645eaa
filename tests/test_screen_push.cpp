// What the presenter pushes of a frame: the list of changed rectangles made
// safe to copy, and, in a real X window (tests/xvfb_push.sh runs that case
// under Xvfb), that a frame pushed in parts reaches the window as the same
// frame pushed whole would, that only the parts are pushed, and that the
// first frame in a new mode is pushed whole.
#include "platform/screen_push.h"
#include "platform/screen_sdl.h"
#include "platform/system.h"

#include <gtest/gtest.h>

// Xlib's macros (None, Bool, Status) would break GoogleTest's names: after it.
#include <SDL/SDL.h>
#include <SDL/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::vector<int> flat(const std::vector<screen_rect> &rects) {
  std::vector<int> v;
  for (const screen_rect &r : rects) v.insert(v.end(), {r.x, r.y, r.w, r.h});
  return v;
}

struct rects_case {
  const char *what;
  bool all_changed;
  int count;                     // changed_count as set (may be out of range)
  std::vector<screen_rect> in;   // the first entries of changed[]
  std::vector<screen_rect> out;  // what the presenter is to push
};

const screen_rect whole{0, 0, 100, 50};

const rects_case rects_cases[] = {
    {"a frame nobody described is whole", true, 0, {}, {whole}},
    {"all changed wins over a list", true, 1, {{1, 1, 2, 2}}, {whole}},
    {"nothing changed pushes nothing", false, 0, {}, {}},
    {"rectangles inside pass as they are", false, 2, {{0, 0, 100, 1}, {10, 20, 30, 5}}, {{0, 0, 100, 1}, {10, 20, 30, 5}}},
    {"cut at every edge", false, 2, {{-5, -3, 10, 8}, {95, 45, 10, 10}}, {{0, 0, 5, 5}, {95, 45, 5, 5}}},
    {"outside or empty are left out, the rest kept in order", false, 6,
     {{100, 0, 5, 5}, {0, 50, 5, 5}, {7, 8, 9, 10}, {10, 10, 0, 5}, {10, 10, 5, -1}, {-10, 0, 10, 5}},
     {{7, 8, 9, 10}}},
    {"sizes near the int limit do not wrap", false, 2, {{INT_MAX - 1, 0, INT_MAX, 5}, {0, 0, INT_MAX, INT_MAX}}, {whole}},
    {"a count past the list is a whole frame", false, screen_context::max_changed + 1, {}, {whole}},
    {"a negative count is a whole frame", false, -1, {}, {whole}},
};

TEST(TakeChangedRects, CutsTheListToTheScreenAndResetsIt) {
  for (const rects_case &t : rects_cases) {
    SCOPED_TRACE(t.what);
    screen_reset();
    screen_context &c = the_screen();
    c.w = 100, c.h = 50;
    c.all_changed = t.all_changed;
    c.changed_count = t.count;
    for (size_t i = 0; i < t.in.size(); i++) c.changed[i] = t.in[i];
    screen_rect out[screen_context::max_changed];
    int n = take_changed_rects(out);
    EXPECT_EQ(flat(std::vector<screen_rect>(out, out + n)), flat(t.out));
    EXPECT_TRUE(c.all_changed);
    EXPECT_EQ(c.changed_count, 0);
  }
  screen_reset();
}

// ---------------------------------------------------------------- a real window

// A frame of varied pixel values, different for each seed.
uint16_t pattern(int x, int y, int seed) {
  return (uint16_t)(((uint32_t)(x * 7 + y * 131 + seed * 977) * 2654435761u) >> 16);
}

struct window_reader {
  SDL_SysWMinfo info;
  bool ok = false;
  window_reader() {
    SDL_VERSION(&info.version);
    ok = SDL_GetWMInfo(&info) == 1 && info.subsystem == SDL_SYSWM_X11;
  }
  // The window's pixels as the X server holds them.
  std::vector<uint16_t> read(int w, int h) {
    info.info.x11.lock_func();
    Display *d = info.info.x11.display;
    XSync(d, False);
    XImage *image = XGetImage(d, info.info.x11.window, 0, 0, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
    std::vector<uint16_t> v;
    if (image && image->bits_per_pixel == 16) {
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) v.push_back((uint16_t)XGetPixel(image, x, y));
    }
    if (image) XDestroyImage(image);
    info.info.x11.unlock_func();
    return v;
  }
};

// Where two frames differ, as a count and the first place.
::testing::AssertionResult same_frame(const std::vector<uint16_t> &seen, const std::vector<uint16_t> &want, int w) {
  if (seen.size() != want.size())
    return ::testing::AssertionFailure() << "read " << seen.size() << " pixels, not " << want.size();
  size_t wrong = 0, first = 0;
  for (size_t i = 0; i < want.size(); i++)
    if (seen[i] != want[i] && !wrong++) first = i;
  if (!wrong) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << wrong << " pixels differ, the first at (" << first % w << ", " << first / w
                                       << "): " << seen[first] << " not " << want[first];
}

class ScreenPushWindow : public ::testing::Test {
protected:
  static constexpr int w = 160, h = 120;
  std::vector<uint16_t> shown;  // what a whole push of every frame so far would show

  void SetUp() override {
    const char *driver = getenv("SDL_VIDEODRIVER");
    if (!driver || strcmp(driver, "x11") != 0) GTEST_SKIP() << "needs a real window: tests/xvfb_push.sh runs this";
    ASSERT_TRUE(platform_start(false)) << platform_error();
    ASSERT_TRUE(open_screen(w, h, false)) << platform_error();
    ASSERT_EQ(screen_surface()->format->BitsPerPixel, 16);
  }
  void TearDown() override {
    screen_use_surface(nullptr);
    screen_reset();
    platform_stop();
  }

  // Draws seed's pattern inside rects (everywhere when the list is empty),
  // describes only describe to the presenter, and shows the frame.
  void frame(int seed, const std::vector<screen_rect> &rects, const std::vector<screen_rect> &describe) {
    ASSERT_TRUE(lock_screen());
    screen_context &c = the_screen();
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        bool inside = rects.empty();
        for (const screen_rect &r : rects) inside |= x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
        if (inside) c.pixels[(size_t)y * c.pitch + x] = pattern(x, y, seed);
      }
    c.all_changed = describe.empty();
    c.changed_count = (int)describe.size();
    for (size_t i = 0; i < describe.size(); i++) c.changed[i] = describe[i];
    show_screen();
  }
  std::vector<uint16_t> surface_now() const {
    std::vector<uint16_t> v;
    const screen_context &c = the_screen();
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) v.push_back(c.pixels[(size_t)y * c.pitch + x]);
    return v;
  }
};

TEST_F(ScreenPushWindow, PartsReachTheWindowAsTheWholeFrameWould) {
  window_reader window;
  ASSERT_TRUE(window.ok) << SDL_GetError();
  frame(1, {}, {});
  ASSERT_TRUE(same_frame(window.read(w, h), surface_now(), w)) << "a whole frame";

  // Changes inside the rectangles only, each rectangle described: overlapping,
  // one pixel, along an edge, and one reaching past the corner.
  const std::vector<screen_rect> parts = {
      {10, 10, 40, 30}, {30, 20, 40, 30}, {100, 5, 1, 1}, {0, 119, 160, 1}, {150, 110, 20, 20}};
  frame(2, parts, parts);
  ASSERT_TRUE(same_frame(window.read(w, h), surface_now(), w)) << "the parts of a frame";

  // Every pixel changes but only the rectangles are described: the rest of
  // the window keeps the frame before, so only the parts were pushed.
  std::vector<uint16_t> before = surface_now();
  frame(3, {}, parts);
  std::vector<uint16_t> want = before, now = surface_now();
  for (const screen_rect &r : parts)
    for (int y = r.y; y < std::min(r.y + r.h, (int)h); y++)
      for (int x = r.x; x < std::min(r.x + r.w, (int)w); x++) want[(size_t)y * w + x] = now[(size_t)y * w + x];
  ASSERT_TRUE(same_frame(window.read(w, h), want, w)) << "only the parts described";

  // And a frame nobody described is pushed whole again.
  frame(4, {}, {});
  EXPECT_TRUE(same_frame(window.read(w, h), surface_now(), w)) << "whole after parts";

  // The first frame in a new mode goes whole to the window, whatever it says.
  ASSERT_TRUE(resize_screen(w, h)) << platform_error();
  frame(5, {}, {{10, 10, 5, 5}});
  EXPECT_TRUE(same_frame(window.read(w, h), surface_now(), w)) << "the first frame of a new mode";
}

}  // namespace
