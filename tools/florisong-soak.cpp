// florisong-soak: a long stay in the garden on the simulated clock, with a
// restless listener; reports memory, tune changes heard, and any problem.
#include "tools/lib/soak.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

static void usage(FILE *to) {
  fputs("usage: florisong-soak [-r<W>x<H>] [-s SEED] [-m MINUTES] [-v]\n"
        "Runs the show to the garden on a simulated clock, stays there MINUTES\n"
        "simulated minutes (default 10) clicking everything but the sun, pressing\n"
        "keys, dragging and scrolling the box and changing tunes, then ends it\n"
        "with the sun. Checks that every tune change is heard at once and that\n"
        "the show ends by its sunset; prints memory figures. -v logs the show.\n"
        "Exit status 0 when all went well, 1 otherwise, 2 on bad usage.\n",
        to);
}

int main(int argc, char **argv) {
  soak_config cfg;
  cfg.garden_seconds = 600;
  for (int i = 1; i < argc; i++) {
    const char *a = argv[i];
    if (!strcmp(a, "-h") || !strcmp(a, "--help")) {
      usage(stdout);
      return 0;
    } else if (!strncmp(a, "-r", 2) && sscanf(a + 2, "%dx%d", &cfg.w, &cfg.h) == 2 &&
               cfg.w > 0 && cfg.h > 0 && cfg.w <= 8192 && cfg.h <= 8192) {
    } else if (!strcmp(a, "-s") && i + 1 < argc) {
      cfg.seed = (unsigned)strtoul(argv[++i], nullptr, 10);
    } else if (!strcmp(a, "-m") && i + 1 < argc && atof(argv[i + 1]) > 0) {
      cfg.garden_seconds = atof(argv[++i]) * 60;
    } else if (!strcmp(a, "-v")) {
      cfg.log = stdout;
    } else {
      fprintf(stderr, "florisong-soak: bad argument \"%s\"\n", a);
      usage(stderr);
      return 2;
    }
  }
  soak_report rep;
  bool ok = soak_run(cfg, rep);
  printf("soak %dx%d seed %u: %.1f simulated minutes in the garden, %lld ticks in all\n", cfg.w,
         cfg.h, cfg.seed, cfg.garden_seconds / 60, rep.ticks);
  printf("  %d actions, %d boxes opened, %d tune changes, %d heard at once\n", rep.actions,
         rep.boxes_opened, rep.tune_changes, rep.tune_changes_heard);
  printf("  resident memory: %ld KB early in the garden, %ld KB at its end, %ld KB peak\n",
         rep.rss_start_kb, rep.rss_end_kb, rep.rss_peak_kb);
  for (const std::string &p : rep.problems) printf("  problem: %s\n", p.c_str());
  printf("%s\n", ok ? "soak: no problems" : "soak: FAILED");
  return ok ? 0 : 1;
}
