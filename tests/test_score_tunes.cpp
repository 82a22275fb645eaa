// The nine compiled-in tunes: the committed images are what the scores
// compile to, every tune survives the dump round trip, and each one keeps the
// promises the disk makes about it (length, channels, instruments, level).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "assets/tunes.h"
#include "replayer/qbl_replay.h"
#include "text/fonts.h"
#include "tools/lib/score.h"

namespace {

const char scores_dir[] = "assets/tunes";
const char images_file[] = "assets/tune_images.cpp";

std::vector<score_tune> compile_scores() {
  std::vector<score_tune> tunes;
  std::string err;
  EXPECT_TRUE(score_compile_set(scores_dir, tunes, err)) << err;
  return tunes;
}

TEST(Tunes, CommittedImagesMatchTheScores) {
  std::vector<score_tune> tunes = compile_scores();
  ASSERT_EQ(tunes.size(), (size_t)tune_count);
  std::string committed;
  ASSERT_TRUE(score_read_file(images_file, committed));
  EXPECT_TRUE(committed == score_images_source(tunes))
      << images_file << " is stale: run 'qblscore --generate' from the project root";
  for (int i = 0; i < tune_count; i++) {
    SCOPED_TRACE("tune " + std::to_string(i));
    ASSERT_EQ(tune_length[i], int(tunes[i].image.size()));
    EXPECT_EQ(std::vector<uint8_t>(tune_image[i], tune_image[i] + tune_length[i]),
              tunes[i].image);
    if (i + 1 < tune_count) {
      EXPECT_EQ(tune_image[i][tune_length[i]], 0) << "trailing zero byte";
    }
  }
}

TEST(Tunes, NoTrackPlaysWithAPanOrVolumeAnotherTrackSet) {
  for (const score_tune &t : compile_scores()) {
    EXPECT_TRUE(t.warnings.empty()) << t.warnings.size() << " warnings, the first:\n"
                                    << t.warnings[0];
  }
}

TEST(Tunes, EveryScoreSurvivesTheDumpRoundTrip) {
  for (const score_tune &t : compile_scores()) {
    SCOPED_TRACE(t.file);
    std::string text, err;
    ASSERT_TRUE(score_dump(t.image.data(), t.image.size(), text, err)) << err;
    std::vector<uint8_t> again;
    ASSERT_TRUE(score_compile(text, t.file + " (dump)", again, err)) << err;
    EXPECT_EQ(again, t.image);
  }
}

// The caption fonts have lower-case letters, digits and some punctuation;
// a '^' joins a word to the smiley after it and is never printed.
bool printable(const char *s) {
  for (; *s; s++)
    if (*s != ' ' && *s != '^' && !strchr(fntab, *s)) return false;
  return true;
}

TEST(Tunes, TextsUseTheFontsGlyphsAndTitlesMatchTheModules) {
  for (int i = 0; i < tune_count; i++) {
    SCOPED_TRACE("tune " + std::to_string(i));
    EXPECT_TRUE(printable(tunename[i])) << tunename[i];
    EXPECT_TRUE(printable(author[i])) << author[i];
    EXPECT_TRUE(printable(authnotes[i])) << authnotes[i];
    EXPECT_GT(strlen(authnotes[i]), 60u);
    // A smiley is joined to its word, so ' :)' never appears.
    EXPECT_EQ(std::string(authnotes[i]).find(" :"), std::string::npos);
    qbl_InitReplayer();
    qbl_tune *t = qbl_reset(tune_image[i], uint32_t(tune_length[i]), 4, 44100, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->name, tunename[i]);
    qbl_FreeTune(t);
  }
}

// What each tune promises: the shortest time before it first wraps.
struct promise {
  int index;
  double min_seconds;
};
void PrintTo(const promise &p, std::ostream *os) { *os << "tune " << p.index; }

const promise promises[] = {{0, 90}, {1, 60}, {2, 60}, {3, 60}, {4, 60},
                            {5, 60}, {6, 60}, {7, 60}, {8, 20}};

class TunePlay : public ::testing::TestWithParam<promise> {
 protected:
  static void SetUpTestSuite() {
    qbl_InitReplayer();
    qbl_SetOutputVolume(16);
  }
};

TEST_P(TunePlay, TenMinutesKeepTheirPromise) {
  const promise p = GetParam();
  qbl_tune *t = qbl_reset(tune_image[p.index], uint32_t(tune_length[p.index]), 4, 44100, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_GE(t->channels, 4);
  EXPECT_LE(t->channels, 8);
  EXPECT_GE(t->instrument_count, 4);
  if (p.index == 0) {
    // The intro times its titles by song rows of 64-row positions and ends
    // when position 6 begins.
    EXPECT_EQ(t->track_length, 64);
    EXPECT_GT(t->position_count, 6);
  }
  static int16_t left[882], right[882];
  int wrapped = -1, peak = 0, furthest = 0;
  for (int frame = 0; frame < 50 * 600; frame++) {
    qbl_DecodeFrame(t, left, right, 2);
    if (wrapped < 0 && t->song_end) wrapped = frame;
    if (wrapped < 0) {
      if (t->position > furthest) furthest = t->position;
      for (int i = 0; i < 882; i++) peak = std::max({peak, std::abs(left[i]), std::abs(right[i])});
    }
  }
  ASSERT_GE(wrapped, 0) << "the song never wraps";
  EXPECT_GE(wrapped / 50.0, p.min_seconds);
  if (p.index == 0) {
    EXPECT_GE(furthest, 6) << "the intro needs position 6";
  }
  // At full volume the first pass peaks between -12 and -1 dBFS.
  double db = 20 * std::log10(peak / 32768.0);
  EXPECT_LE(db, -1.0);
  EXPECT_GE(db, -12.0);
  qbl_FreeTune(t);
}

INSTANTIATE_TEST_SUITE_P(AllNine, TunePlay, ::testing::ValuesIn(promises),
                         [](const ::testing::TestParamInfo<promise> &i) {
                           return "tune" + std::to_string(i.param.index);
                         });

}  // namespace
