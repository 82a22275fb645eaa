// Text box layout: wrapping, broken words, alignment, empty lines, growth
// of the bitmap and its allocation failures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "draw/render.h"
#include "support/text_screen.h"
#include "text/fonts.h"
#include "text/text.h"

namespace {

// x is the left pen position in bitmap pixels. It can be negative when a centred line and its
// trailing space are wider than the bitmap.
struct line {
  int x;
  std::string text;
};

// Lays str out, then prints the expected lines into a fresh bitmap of the
// same width and compares the two, line by line.
void expect_layout(const char *str, const std::vector<line> &want) {
  // A non-zero scroll offset, so that the check for 0 below proves the layout resets it.
  textbox.tbyo = 7;
  textbox_layout(str);
  ASSERT_NE(textbox.tbab, nullptr);
  EXPECT_EQ(textbox.tbyo, 0);
  ASSERT_EQ(textbox.used_rows, (int)want.size() * font.fontheight) << "lines of \"" << str << "\"";
  // The reference starts as plain background, so stray pixels outside the expected text fail the
  // comparison too.
  std::vector<uint16_t> ref((size_t)textbox.used_rows * font.tbaw, draw.pal[4]);
  uint16_t *laid = textbox.tbab;
  // textboxprint draws into textbox.tbab, so the bitmap is swapped for the reference while
  // printing. The pointer must be back before any later assertion can return, because ref is freed
  // on leaving this function.
  textbox.tbab = ref.data();
  for (size_t i = 0; i < want.size(); i++) textboxprint(want[i].x, (int)i * font.fontheight, want[i].text.c_str());
  textbox.tbab = laid;
  for (size_t i = 0; i < want.size(); i++)
    ASSERT_EQ(0, memcmp(laid + i * font.fontheight * font.tbaw, ref.data() + i * font.fontheight * font.tbaw,
                        (size_t)font.fontheight * font.tbaw * 2))
        << "line " << i << " of \"" << str << "\", expected \"" << want[i].text << "\" at " << want[i].x;
}

const std::string a4 = "aaaa aaaa aaaa aaaa ";  // 4 x (32 + 4) = 144 of 158 pixels

// Worked positions: a right-aligned a4 starts at 158 - 144 = 14 with its trailing space counted,
// and "aaaa" at 158 - 32 = 126. A long word breaks after 19 letters, since 19 * 8 = 152 fits and
// 160 does not. Markup inside a word that moves to the next line already aligns the line before
// it.
TEST(Layout, Rules) {
  text_screen s(320, 240);  // small font, tbaw 158, spcw 4, 'a' 8 wide
  ASSERT_EQ(font.tbaw, 158);
  struct {
    const char *what;
    std::string str;
    std::vector<line> want;
  } cases[] = {
      {"one word", "word", {{0, "word"}}},
      {"leading newlines", "\n\nabc", {{0, ""}, {0, ""}, {0, "abc"}}},
      {"trailing newline", "abc\n", {{0, "abc"}}},
      {"only spaces", "   ", {{0, ""}}},
      {"space runs", "   a  b", {{0, "a b"}}},
      {"wrap keeps the space", a4 + "aaaa", {{0, a4}, {0, "aaaa"}}},
      {"wrapped right line ends a space short", "}" + a4 + "aaaa", {{14, a4}, {126, "aaaa"}}},
      {"long word broken", std::string(25, 'a'), {{0, std::string(19, 'a')}, {0, std::string(6, 'a')}}},
      {"long word broken twice", std::string(40, 'a'),
       {{0, std::string(19, 'a')}, {0, std::string(19, 'a')}, {0, "aa"}}},
      {"mode carries over", "|head\nbody\n{left\n}right",
       {{(158 - textlen("head")) / 2, "head"},
        {(158 - textlen("body")) / 2, "body"},
        {0, "left"},
        {158 - textlen("right"), "right"}}},
      {"markup inside a moving word", a4 + "a}aaa", {{14, a4}, {126, "aaaa"}}},
      {"markup alone after a full line", a4 + "ee |x", {{-1, a4 + "ee "}, {(158 - 7) / 2, "x"}}},
      {"full line before a newline", a4 + "ee \nx", {{0, a4 + "ee "}, {0, ""}, {0, "x"}}},
      {"capitals are blank cells", "Hi\n|^", {{0, "Hi"}, {(158 - 4) / 2, "^"}}},
  };
  for (auto &k : cases) {
    SCOPED_TRACE(k.what);
    expect_layout(k.str.c_str(), k.want);
  }
}

// Capacity starts at 16 lines and grows in steps of 8: 17 lines need 24, 25 need 32. The order of
// the cases matters, as the last one expects the 40 lines left by the case before it.
TEST(Layout, GrowsPast16Lines) {
  text_screen s(320, 240);
  struct {
    int lines, tbah_lines;
  } cases[] = {{16, 16}, {17, 24}, {25, 32}, {40, 40}, {3, 40}};  // the bitmap never shrinks
  for (auto &k : cases) {
    std::string t;
    std::vector<line> want;
    for (int i = 0; i < k.lines; i++) {
      // Length and letter cycle with periods 5 and 26, so no two of the 40 lines are equal and
      // rows lost or misplaced by a growth show up.
      std::string w(1 + i % 5, (char)('a' + i % 26));
      t += w + "\n";
      want.push_back({0, w});
    }
    SCOPED_TRACE(std::to_string(k.lines) + " lines");
    expect_layout(t.c_str(), want);
    EXPECT_EQ(textbox.tbah, k.tbah_lines * font.fontheight);
  }
}

TEST(Layout, NullAndEmptyTexts) {
  text_screen s(320, 240);
  textbox_layout("some text");
  // Copies the full capacity, not just used_rows, so a write anywhere in the bitmap is noticed.
  std::vector<uint16_t> before(textbox.tbab, textbox.tbab + (size_t)textbox.tbah * font.tbaw);
  textbox.tbyo = 5;
  textbox_layout(nullptr);
  EXPECT_EQ(textbox.used_rows, 0);
  EXPECT_EQ(textbox.tbyo, 0);
  EXPECT_EQ(before, std::vector<uint16_t>(textbox.tbab, textbox.tbab + (size_t)textbox.tbah * font.tbaw)) << "bitmap untouched";
  textbox_layout("");
  EXPECT_EQ(textbox.used_rows, 0);
}

int allocs_left;
// Serves allocs_left requests from malloc, then fails each later one.
void *failing_alloc(size_t n) { return allocs_left-- > 0 ? malloc(n) : nullptr; }

TEST(Layout, AllocationFailuresShowACaption) {
  text_screen s(320, 240);
  std::string long_text(20 * 2, 'x');
  for (size_t i = 1; i < long_text.size(); i += 2) long_text[i] = '\n';  // 20 lines
  struct {
    int allocs;  // allocations that succeed
    const char *text;
  } cases[] = {{0, "short"}, {1, long_text.c_str()}};
  for (auto &k : cases) {
    // Each round has to start without a bitmap, otherwise the one left by "again" would be reused
    // and the allowance spent on the growth instead.
    text_shut();
    captions.fadetext = nullptr;
    allocs_left = k.allocs;
    text_alloc = failing_alloc;
    textbox_layout(k.text);
    // Restored before the assertions, which could otherwise leave the function with the failing
    // allocator still installed.
    text_alloc = malloc;
    EXPECT_EQ(textbox.tbab, nullptr) << k.allocs;
    EXPECT_EQ(textbox.used_rows, 0);
    ASSERT_NE(captions.fadetext, nullptr);
    EXPECT_STREQ(captions.fadetext, "out of memory !!!!");
    EXPECT_EQ(captions.fadepos, 0) << "shown at once";
    // The next layout starts again with a fresh 16-line bitmap.
    textbox_layout("again");
    ASSERT_NE(textbox.tbab, nullptr);
    EXPECT_EQ(textbox.tbah, 16 * font.fontheight);
    EXPECT_EQ(textbox.used_rows, font.fontheight);
  }
}

}  // namespace
