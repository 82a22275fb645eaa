// The soak run: the whole show on the recorder's simulated clock, then a long
// stay in the garden with a restless listener (random clicks on everything
// but the sun, volume keys, pauses, full-screen toggles, box drags and
// scrolls, tune changes), then the sunset. It watches what a long run breaks:
// memory that grows, a tune change that is not heard at once, a show that
// stops answering.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct soak_config {
  int w = 320, h = 240;       // screen size
  unsigned seed = 1;          // seeds the show and the listener
  double garden_seconds = 60; // simulated time in the garden
  FILE *log = nullptr;        // the recorder's log lines, as they happen
};

struct soak_report {
  int w = 0, h = 0;             // the screen size it ran at (small sizes are raised)
  bool reached_garden = false;
  bool ended_by_sunset = false;
  long long ticks = 0;          // ticks run in all
  int actions = 0;              // listener actions carried out
  int tune_changes = 0;         // tunes started by clicks
  int tune_changes_heard = 0;   // ... whose sound followed at once
  int boxes_opened = 0;
  long rss_start_kb = 0;        // resident memory early in the garden
  long rss_end_kb = 0;          // ... and at its end
  long rss_peak_kb = 0;         // peak resident memory of the process
  std::vector<std::string> problems;  // what went wrong, one line each (the
                                      // first soak_max_problems, then a count)
  long long log_lines = 0;      // lines the recorder logged in all
  size_t log_lines_kept = 0;    // ... and kept at the end (bounded)
};

// What a soak of hours keeps in memory of its own is bounded, so that its
// memory figures show the show's growth and not the soak's: the recorder
// keeps about the last soak_log_keep log lines, the report the first
// soak_max_problems problems.
constexpr size_t soak_log_keep = 200;
constexpr size_t soak_max_problems = 50;

// Samples from a tune change to its first sound, when the tune is started
// afresh; the soak allows one replay frame of carry-over on top of this.
int soak_lead_in(int tune);

// Runs the soak; false when anything went wrong (see report.problems).
bool soak_run(const soak_config &cfg, soak_report &report);
