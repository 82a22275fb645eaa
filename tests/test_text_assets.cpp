// The text assets against their formats: font strips, letter images and
// titles, box images, and the words; and the generators reproduce them.
#include <gtest/gtest.h>

#include "support/build_dir.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "app/audio.h"
#include "support/text_screen.h"
#include "text/fonts.h"
#include "text/text.h"
#include "tools/lib/text_assets.h"

namespace {

const text_assets &A = text_asset_tables();

TEST(FontStrips, ShadesAndCells) {
  struct {
    const uint8_t *strip;
    const int32_t *foffs;
    int h;
  } fonts[] = {{A.fontbig, foffsb, 24}, {A.fontsmall, foffss, 12}};
  for (auto &f : fonts) {
    int fmw = f.foffs[54];
    for (int i = 0; i < fmw * f.h; i++) ASSERT_TRUE(f.strip[i] >= 4 && f.strip[i] <= 19) << i;
    for (int g = 0; g < 54; g++) {
      ASSERT_LT(f.foffs[g], f.foffs[g + 1]);
      int ink = 0, left = 0, right = 0;
      for (int r = 0; r < f.h; r++) {
        const uint8_t *row = f.strip + r * fmw;
        for (int c = f.foffs[g]; c < f.foffs[g + 1]; c++) ink = std::max(ink, (int)row[c]);
        left = std::max(left, (int)row[f.foffs[g]]);
        right = std::max(right, (int)row[f.foffs[g + 1] - 1]);
      }
      EXPECT_GE(ink, 16) << "glyph '" << fntab[g] << "' has no solid ink, height " << f.h;
      EXPECT_FALSE(left > 4 && right > 4)
          << "glyph '" << fntab[g] << "' leaves no space in its cell, height " << f.h;
    }
  }
}

// Glyphs are set edge to edge, so blank columns inside a cell are the gaps
// between letters: a narrow letter centred in a wide cell opens a hole in the
// word ("he l lo"). Pale anti-aliasing (shade 6 and less) counts as blank.
// The 'j' is left out: its hook reaches under the letter before it.
TEST(FontStrips, LettersAndDigitsFillTheirCells) {
  struct {
    const uint8_t *strip;
    const int32_t *foffs;
    int h, most_blank;
  } fonts[] = {{A.fontbig, foffsb, 24, 3}, {A.fontsmall, foffss, 12, 2}};
  for (auto &f : fonts)
    for (int g = 0; g < 36; g++) {
      if (fntab[g] == 'j') continue;
      auto inked = [&](int c) {
        for (int r = 0; r < f.h; r++)
          if (f.strip[r * f.foffs[54] + c] > 6) return true;
        return false;
      };
      int left = f.foffs[g], right = f.foffs[g + 1] - 1;
      while (left < right && !inked(left)) left++;
      while (right > left && !inked(right)) right--;
      int blank = (f.foffs[g + 1] - f.foffs[g]) - (right - left + 1);
      EXPECT_LE(blank, f.most_blank) << "'" << fntab[g] << "' at height " << f.h;
    }
}

const uint8_t *letter(int code, int f) {
  if (code < 2) return A.introfont + code * 2400 + (f < 2 ? f : f - 1) * 400;
  return A.introfont + 4800 + (code - 2) * 2800 + f * 400;
}

TEST(LetterImages, ShapeOutlineAndColouring) {
  for (int code = 0; code < 16; code++) {
    SCOPED_TRACE("code " + std::to_string(code));
    int width = code == 0 ? 11 : 18;
    const uint8_t *f0 = letter(code, 0);
    int top = 0, bottom = 0, left = 0, right = 0, prev = -1;
    for (int r = 0; r < 20; r++)
      for (int c = 0; c < 20; c++) {
        uint8_t b = f0[r * 20 + c];
        ASSERT_TRUE(b == 0 || b == 1 || b == 15) << "frame 0 is the plain body";
        if (c >= width) {
          ASSERT_EQ(b, 0) << "column " << c;
        }
        if (b) {
          top |= r == 0, bottom |= r == 19, left |= c == 0, right |= c == width - 1;
        }
      }
    EXPECT_TRUE(top && bottom && left && right) << "the shape fills its box";
    for (int f = 0; f < 7; f++) {
      const uint8_t *img = letter(code, f);
      int coloured = 0, white = 0;
      for (int i = 0; i < 400; i++) {
        ASSERT_LE(img[i], 15);
        ASSERT_EQ(img[i] == 0, f0[i] == 0) << "frame " << f << " keeps the shape";
        ASSERT_EQ(img[i] == 15, f0[i] == 15) << "frame " << f << " keeps the outline";
        coloured += img[i] >= 2 && img[i] <= 14;
        white += img[i] == 1;
        // Colouring runs from the top: a coloured pixel has no white above it.
        if (img[i] >= 2 && img[i] <= 14) {
          for (int up = i - 20; up >= 0; up -= 20) ASSERT_NE(img[up], 1) << "frame " << f;
        }
      }
      EXPECT_GE(coloured, prev) << "frame " << f;
      prev = coloured;
      if (f == 6) {
        EXPECT_EQ(white, 0) << "the last frame is fully coloured";
      }
    }
  }
}

TEST(Titles, SlotsAndLetterCodes) {
  const char *titles[3] = {"the seed gardeners", "present", "florisong"};
  int at = 0;
  std::map<char, int> code_of;
  std::set<int> codes;
  for (int t = 0; t < 3; t++) {
    EXPECT_EQ(intro.introdat[t].first, at);
    ASSERT_EQ(intro.introdat[t].count, (int)strlen(titles[t]));
    ASSERT_LE(intro.introdat[t].count, introslots);
    for (int i = 0; i < intro.introdat[t].count; i++, at++) {
      char ch = titles[t][i];
      int c = A.llorder[at];
      if (ch == ' ') {
        EXPECT_EQ(c, -1) << "slot " << at;
        continue;
      }
      ASSERT_TRUE(c >= 0 && c <= 15) << "slot " << at;
      auto it = code_of.emplace(ch, c).first;
      EXPECT_EQ(it->second, c) << "letter '" << ch << "' keeps one code";
      codes.insert(c);
      if (c == 0) {
        EXPECT_TRUE(ch == 'i' || ch == 'l') << "code 0 is the narrow letter";
      }
    }
  }
  EXPECT_EQ(at, A.llorder_len);
  EXPECT_EQ(codes.size(), code_of.size()) << "distinct letters get distinct codes";
  EXPECT_EQ(intro.introdat[3].count, 0);
  EXPECT_EQ(intro.introdat[0].endpos, 110);
  EXPECT_EQ(intro.introdat[1].endpos, 180);
  EXPECT_EQ(intro.introdat[2].endpos, 310);
}

TEST(BoxImages, EntriesCornersAndControls) {
  auto only = [](const uint8_t *img, int n, std::set<int> ok, const char *what) {
    for (int i = 0; i < n; i++) ASSERT_TRUE(ok.count(img[i])) << what << " byte " << i << " = " << (int)img[i];
  };
  only(A.sboxtop, 360 * 35, {4, 5, 7, 10, 11, 20}, "sboxtop");
  only(A.sboxbot, 360 * 35, {4, 5, 7, 10, 11, 20}, "sboxbot");
  only(A.sboxclos, 24 * 24, {4, 5, 7, 10, 11}, "sboxclos");
  only(A.sboxclosp, 24 * 24, {4, 5, 7, 14, 19}, "sboxclosp");
  only(A.sboxupp, 28 * 26, {4, 5, 7, 14, 19}, "sboxupp");
  only(A.sboxdownp, 28 * 26, {4, 5, 7, 14, 19}, "sboxdownp");
  // Transparency only at the curved corners, on the outer rows.
  for (int y = 0; y < 35; y++)
    for (int x = 0; x < 360; x++) {
      bool corner = (x < 16 || x >= 344);
      if (!corner || y > 16) {
        ASSERT_NE(A.sboxtop[y * 360 + x], 20) << x << "," << y;
      }
      if (!corner || y < 18) {
        ASSERT_NE(A.sboxbot[y * 360 + x], 20) << x << "," << y;
      }
    }
  EXPECT_EQ(A.sboxtop[0], 20);
  EXPECT_EQ(A.sboxtop[359], 20);
  EXPECT_EQ(A.sboxbot[34 * 360], 20);
  EXPECT_EQ(A.sboxbot[34 * 360 + 359], 20);
  // The arrows sit where the pressed images cover them: plain greys there.
  auto has = [](const uint8_t *img, int x0, int y0, int v) {
    for (int y = y0; y < y0 + 25; y++)
      for (int x = x0; x < x0 + 28; x++)
        if (img[y * 360 + x] == v) return true;
    return false;
  };
  EXPECT_TRUE(has(A.sboxtop, 325, 10, 10) && has(A.sboxtop, 325, 10, 11));
  EXPECT_TRUE(has(A.sboxbot, 325, 0, 10) && has(A.sboxbot, 325, 0, 11));
  EXPECT_FALSE(has(A.sboxtop, 0, 10, 11)) << "nothing else is drawn in the edge";
  EXPECT_EQ(A.sboxtop[34 * 360 + 338], 11) << "the track starts at column 338";
}

TEST(Words, BoxTextsAndIdleLines) {
  text_screen s(256, 192);  // the narrowest box: 142 pixels of text
  std::string allowed = std::string(fntab) + " \n{}|";
  for (int k = 0; k < 8; k++) {
    const char *t = A.othertexts[k];
    ASSERT_NE(t, nullptr);
    SCOPED_TRACE("text " + std::to_string(k));
    std::string str = t;
    EXPECT_GE(str.size(), 100u);
    EXPECT_LE(str.size(), 2000u);
    EXPECT_EQ(str[0], '|') << "opens with a centred heading";
    size_t nl = str.find('\n');
    ASSERT_NE(nl, std::string::npos);
    EXPECT_EQ(str[nl + 1], '\n') << "then an empty line";
    // Centred, the heading keeps clear of the close button (12 pixels from
    // the text area's left edge in the small box).
    EXPECT_LE(textlen(str.substr(1, nl - 1).c_str()), font.tbaw - 2 * 13) << "heading of text " << k;
    // Right-aligned lines (the names of the credits) stay on one line.
    for (size_t at = 0; (at = str.find("\n}", at)) != std::string::npos; at++) {
      std::string ln = str.substr(at + 2, str.find('\n', at + 1) - at - 2);
      EXPECT_LE(textlen(ln.c_str()), font.tbaw) << "\"" << ln << "\"";
    }
    for (char c : str) ASSERT_NE(allowed.find(c), std::string::npos) << "character '" << c << "'";
    std::istringstream words(str);
    for (std::string w; words >> w;) EXPECT_LE(textlen(w.c_str()), font.tbaw) << "word \"" << w << "\" would break";
  }
  // The welcome lists the tunes by their titles.
  for (int k = 0; k < tune_count; k++)
    EXPECT_NE(strstr(A.othertexts[0], tunename[k]), nullptr) << "welcome misses \"" << tunename[k] << "\"";
  for (int k = 0; k < 6; k++) {
    const char *t = A.idle_captions[k];
    ASSERT_NE(t, nullptr);
    for (const char *p = t; *p; p++) ASSERT_TRUE(*p == ' ' || strchr(fntab, *p)) << t;
    EXPECT_LE(textlen(t), 256) << "\"" << t << "\" fits the narrowest screen";
  }
  EXPECT_EQ(A.idle_captions[6], nullptr);
}

// The welcome's tune list gives each title a line of its own that no box
// width wraps: a title run into other words, or broken over two lines, reads
// as a different list.
TEST(Words, WelcomeListsEachTuneOnALineOfItsOwn) {
  const std::string welcome = A.othertexts[0];
  struct {
    int w, h, tbaw;
  } boxes[] = {{256, 192, 142}, {320, 240, 158}, {640, 480, 316}};
  for (auto b : boxes) {
    text_screen s(b.w, b.h);
    ASSERT_EQ(font.tbaw, b.tbaw);
    for (int k = 0; k < tune_count; k++) {
      size_t at = welcome.find(tunename[k]);
      ASSERT_NE(at, std::string::npos) << "welcome misses \"" << tunename[k] << "\"";
      size_t start = at;
      while (start > 0 && strchr("{}|", welcome[start - 1])) start--;
      size_t end = at + strlen(tunename[k]);
      EXPECT_TRUE(start > 0 && welcome[start - 1] == '\n' && end < welcome.size() && welcome[end] == '\n')
          << "\"" << tunename[k] << "\" is not a line of its own";
      EXPECT_LE(textlen(tunename[k]), font.tbaw) << "\"" << tunename[k] << "\" wraps in a box " << font.tbaw << " wide";
    }
  }
}

// The fonts' licence asks for its notice in every copy: the credits carry
// the copyright lines and say where the whole text is, and the files they
// name are in the source (the fonts have no capitals: "license" is LICENSE).
TEST(Words, CreditsCarryTheFontsNotice) {
  const std::string credits = A.othertexts[1];
  for (const char *must : {"copyright (c) 2003 bitstream, inc., all rights reserved",
                           "bitstream vera is a trademark of bitstream, inc.",
                           "dejavu changes are in the public domain", "bitstream vera terms",
                           "mit licence", "cc by 4.0"})
    EXPECT_NE(credits.find(must), std::string::npos) << "credits miss \"" << must << "\"";
  for (const char *named : {"assets/LICENSE.fonts", "LICENSE"}) {
    std::string lower = named;
    for (char &c : lower) c = (char)tolower((unsigned char)c);
    EXPECT_NE(credits.find("file " + lower), std::string::npos) << "credits do not name " << named;
    EXPECT_TRUE(std::ifstream(std::string(FLORISONG_SOURCE_DIR) + "/" + named).good()) << named << " is missing";
  }
}

// The "make a tune" box names every composer's tool the build makes, by
// the path a reader types.
TEST(Words, MakeATuneNamesEachComposersTool) {
  const std::string tools = A.othertexts[3];
  for (const char *tool : {"build/qblplay", "build/qblrender", "build/qblscore"})
    EXPECT_NE(tools.find(tool), std::string::npos) << "the box does not name " << tool;
}

// Runs a generator from the build tree into a temporary file and compares
// it with the committed one.
void expect_generated(const char *tool, const char *committed, const char *font) {
  std::string dir = build_dir();
  if (dir.empty()) GTEST_SKIP() << "no build directory";
  if (font && !std::ifstream(font)) GTEST_SKIP() << font << " is not installed";
  std::string out = testing::TempDir() + "/gen_" + tool + ".cpp";
  std::string cmd = dir + "/" + tool + " -o " + out + " > /dev/null";
  ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
  std::ifstream a(out), b(committed);
  std::stringstream sa, sb;
  sa << a.rdbuf();
  sb << b.rdbuf();
  EXPECT_TRUE(sa.str() == sb.str()) << committed << " is not what " << tool << " makes; rerun it";
  remove(out.c_str());
}

TEST(Generators, ReproduceTheCommittedData) {
  expect_generated("mkboxes", "assets/boxes.cpp", nullptr);
  expect_generated("mkfont", "assets/fonts.cpp", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
  expect_generated("mkletters", "assets/letters.cpp", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf");
}

}  // namespace
