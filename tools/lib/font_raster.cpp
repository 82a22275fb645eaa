// Glyphs through FreeType: load (scaled, optionally hinted) and fill.
#include "tools/lib/font_raster.h"

#include "tools/lib/cli.h"
#include "tools/lib/read_file.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_OUTLINE_H

struct font_raster_face {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  std::string bytes;  // the font file: FreeType reads it in place
};

font_raster::font_raster(const std::string &path) {
  auto *f = new font_raster_face;
  std::string error;
  // Through the bounded reader: a FIFO or a device is refused, not waited on.
  if (!read_input_file(path, f->bytes, &error)) {
    cli_error("%s", error.c_str());
    delete f;
    return;
  }
  if (FT_Init_FreeType(&f->lib)) {
    cli_error("FreeType does not start");
    delete f;
    return;
  }
  if (FT_New_Memory_Face(f->lib, (const FT_Byte *)f->bytes.data(), (FT_Long)f->bytes.size(), 0,
                         &f->face) ||
      !FT_IS_SCALABLE(f->face)) {
    cli_error("%s: not a font with outlines", path.c_str());
    if (f->face) FT_Done_Face(f->face);
    FT_Done_FreeType(f->lib);
    delete f;
    return;
  }
  face_ = f;
}

font_raster::~font_raster() {
  if (!face_) return;
  FT_Done_Face(face_->face);
  FT_Done_FreeType(face_->lib);
  delete face_;
}

static FT_F26Dot6 to26_6(double px) { return (FT_F26Dot6)std::lround(px * 64); }

bool font_raster::load(int c, double em_x, double em_y, bool hinted, font_glyph &g) {
  FT_Face f = face_->face;
  FT_UInt index = FT_Get_Char_Index(f, (FT_ULong)c);
  if (!index) {
    cli_error("the font has no glyph for '%c'", c);
    return false;
  }
  // At 72 dpi a point is a pixel.
  if (FT_Set_Char_Size(f, to26_6(em_x), to26_6(em_y), 72, 72) ||
      FT_Load_Glyph(f, index, FT_LOAD_NO_BITMAP | (hinted ? FT_LOAD_TARGET_LIGHT : FT_LOAD_NO_HINTING)) ||
      f->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
    cli_error("FreeType cannot load the glyph for '%c'", c);
    return false;
  }
  FT_BBox box;
  FT_Outline_Get_BBox(&f->glyph->outline, &box);
  g.advance = f->glyph->linearHoriAdvance / 65536.0;  // unrounded
  g.x0 = box.xMin / 64.0, g.y0 = box.yMin / 64.0, g.x1 = box.xMax / 64.0, g.y1 = box.yMax / 64.0;
  return true;
}

std::vector<unsigned char> font_raster::draw(double x, double y, int w, int h) const {
  std::vector<unsigned char> cov((size_t)w * h, 0);
  FT_Outline outline = face_->face->glyph->outline;  // shares the points; moved back below
  // The bitmap's bottom-left corner is the outline's origin: lift the pen to
  // canvas row y counted from the top.
  FT_Pos dx = to26_6(x), dy = to26_6(h - y);
  FT_Outline_Translate(&outline, dx, dy);
  FT_Bitmap bm = {};
  bm.rows = (unsigned)h;
  bm.width = (unsigned)w;
  bm.pitch = w;
  bm.buffer = cov.data();
  bm.num_grays = 256;
  bm.pixel_mode = FT_PIXEL_MODE_GRAY;
  FT_Outline_Get_Bitmap(face_->lib, &outline, &bm);
  FT_Outline_Translate(&outline, -dx, -dy);
  return cov;
}
