// Saving the screen to an image file and reading it back: 16-bit colours
// come back widened to full 8-bit white and primaries.
#include "platform/screen_sdl.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "draw/render.h"
#include "support/draw_screen.h"
#include "tools/lib/frame_image.h"

namespace {

// Colour of pixel (x, y) of a 24-bit surface read from a file.
rgb8 pixel_of(SDL_Surface *img, int x, int y) {
  Uint8 *p = (Uint8 *)img->pixels + y * img->pitch + x * img->format->BytesPerPixel;
  Uint32 v = p[0] | p[1] << 8 | p[2] << 16;
  Uint8 r, g, b;
  SDL_GetRGB(v, img->format, &r, &g, &b);
  return {r, g, b};
}

TEST(FrameImage, WritesTheScreenAndReadsBack) {
  draw_screen s(40, 30, 48);  // a stride past the width must not show
  ASSERT_TRUE(s.ok);
  s.clear();
  struct dot_case {
    int x, y;
    rgb8 colour;
  } dots[] = {
      {0, 0, {255, 0, 0}}, {39, 0, {0, 255, 0}}, {0, 29, {0, 0, 255}},
      {39, 29, {255, 255, 255}}, {20, 15, {0, 0, 0}},
  };
  for (const auto &d : dots) s.px(d.x, d.y) = s.rgb(d.colour.r, d.colour.g, d.colour.b);
  std::string path = testing::TempDir() + "frame_image_test.bmp";
  ASSERT_EQ(frame_image_save(screen_surface(), path.c_str()), 1);

  SDL_Surface *img = SDL_LoadBMP(path.c_str());
  ASSERT_NE(img, nullptr) << SDL_GetError();
  EXPECT_EQ(img->w, 40);
  EXPECT_EQ(img->h, 30);
  ASSERT_EQ(img->format->BitsPerPixel, 24);
  for (const auto &d : dots) EXPECT_EQ(pixel_of(img, d.x, d.y), d.colour) << d.x << "," << d.y;
  SDL_FreeSurface(img);
  remove(path.c_str());
}

TEST(FrameImage, ReportsAFileThatCannotBeWritten) {
  draw_screen s(8, 8);
  ASSERT_TRUE(s.ok);
  testing::internal::CaptureStdout();
  int ok = frame_image_save(screen_surface(), "/nonexistent-dir/x.bmp");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(out, "Cannot write /nonexistent-dir/x.bmp\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(frame_image_save(nullptr, "x.bmp"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "SDL says: no surface to save\n");
}

}  // namespace
