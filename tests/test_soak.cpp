// A short soak: ten simulated minutes in the garden with a restless listener.
// The long one (hours) is florisong-soak -m 120.
#include "assets/tunes.h"
#include "tools/lib/soak.h"

#include <gtest/gtest.h>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const bool sanitized = true;  // the allocator's quarantine grows on purpose
#else
const bool sanitized = false;
#endif

TEST(Soak, TenGardenMinutesStayHealthy) {
  soak_config cfg;
  cfg.seed = 11;
  cfg.garden_seconds = 600;
  soak_report rep;
  bool ok = soak_run(cfg, rep);
  for (const std::string &p : rep.problems) ADD_FAILURE() << p;
  EXPECT_TRUE(ok);
  EXPECT_TRUE(rep.reached_garden);
  EXPECT_TRUE(rep.ended_by_sunset);
  EXPECT_GT(rep.actions, 200);
  EXPECT_GT(rep.tune_changes, 20);
  EXPECT_EQ(rep.tune_changes_heard, rep.tune_changes);
  EXPECT_GT(rep.boxes_opened, 3);
  // The soak's own log is bounded, however long it runs.
  EXPECT_GT(rep.log_lines, (long long)(2 * soak_log_keep)) << "the run is too short to show the bound";
  EXPECT_LE(rep.log_lines_kept, 2 * soak_log_keep);
  if (!sanitized) {
    EXPECT_LT(rep.rss_end_kb - rep.rss_start_kb, 2048) << "memory grows in the garden";
  }
}

// Runs whose garden time ends while the listener's own pause still has its
// second Return queued (found by trying seeds): the soak must not resume
// the show and then have that Return pause it again, and so blame the
// sunset for its own doing.
TEST(Soak, EndsWellInTheMiddleOfTheListenersPause) {
  for (unsigned seed : {23u, 25u, 59u}) {
    soak_config cfg;
    cfg.seed = seed;
    cfg.garden_seconds = 18;
    soak_report rep;
    EXPECT_TRUE(soak_run(cfg, rep)) << "seed " << seed;
    for (const std::string &p : rep.problems) ADD_FAILURE() << "seed " << seed << ": " << p;
    EXPECT_TRUE(rep.ended_by_sunset) << "seed " << seed;
  }
}

// The size reported is the size run: a tiny one is raised to 256 x 192.
TEST(Soak, ReportsTheSizeItRan) {
  soak_config cfg;
  cfg.w = cfg.h = 1;
  cfg.garden_seconds = 1;
  soak_report rep;
  soak_run(cfg, rep);
  EXPECT_EQ(rep.w, 256);
  EXPECT_EQ(rep.h, 192);
}

// Each tune starts sounding within its first second: the soak's measure of a
// late tune change rests on that.
TEST(Soak, EveryTuneSoundsWithinASecond) {
  soak_config cfg;
  cfg.garden_seconds = 0;
  soak_report rep;
  soak_run(cfg, rep);  // starts the replayer's tables
  for (int n = 0; n < tune_count; n++) {
    int lead = soak_lead_in(n);
    EXPECT_GE(lead, 0) << "tune " << n << " is silent";
    EXPECT_LT(lead, 44100) << "tune " << n;
  }
}

}  // namespace
