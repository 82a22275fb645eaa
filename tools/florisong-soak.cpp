// florisong-soak: a long stay in the garden on the simulated clock, with a
// restless listener; reports memory, tune changes heard, and any problem.
#include "tools/lib/cli.h"
#include "tools/lib/soak.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns the command line into a soak configuration, hands it to soak_run and prints the report
// that comes back. The simulation and its checks happen inside that one call; the code here
// validates input beforehand and formats figures afterwards. Figures and problems go to standard
// output whether or not the run passed, and a failed run adds a short line on standard error. The
// result of soak_run alone picks the closing verdict.
static const char prog[] = "florisong-soak";

static void usage(FILE *to) {
  fputs("usage: florisong-soak [-r WxH] [-s SEED] [-m MINUTES] [-v]\n"
        "Runs the show to the garden on a simulated clock, stays there MINUTES\n"
        "simulated minutes (default 10) clicking everything but the sun, pressing\n"
        "keys, dragging and scrolling the box, changing tunes and now and then\n"
        "the window's shape (9:16 to 32:9; -r is the size it starts at), then\n"
        "ends it with the sun. Checks that every tune change is heard at once and that\n"
        "the show ends by its sunset; prints memory figures.\n"
        "\n"
        "  -r, --size WxH       screen size, 1x1 to 8192x8192 (default 320x240;\n"
        "                       raised to 256x192 at least)\n"
        "  -s, --seed N         random seed, 0..4294967295 (default 1)\n"
        "  -m, --minutes M      simulated minutes in the garden, above 0 and up to\n"
        "                       10080 (a week)\n"
        "  -v, --verbose        log the show\n"
        "  -h, --help           show this text\n"
        "  -V, --version        show the version\n"
        "Exit status 0 when all went well, 1 otherwise, 2 on bad usage.\n",
        to);
}

int main(int argc, char **argv) {
  cli_check_stdout_at_exit("florisong-soak");
  soak_config cfg;
  // Held in seconds: 600 is the 10 minutes promised by the usage text.
  cfg.garden_seconds = 600;
  static const option longs[] = {
      {"size", required_argument, nullptr, 'r'},    {"seed", required_argument, nullptr, 's'},
      {"minutes", required_argument, nullptr, 'm'}, {"verbose", no_argument, nullptr, 'v'},
      {"help", no_argument, nullptr, 'h'},          {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0}};
  opterr = 0;
  long seed;
  double minutes;
  for (int c; (c = getopt_long(argc, argv, ":r:s:m:vhV", longs, nullptr)) != -1;) {
    switch (c) {
    case 'h': usage(stdout); return 0;
    case 'V': cli_print_version(prog); return 0;
    // The show is logged to the same stream as the report, so with -v the log comes before the
    // figures.
    case 'v': cfg.log = stdout; break;
    case 'r':
      if (!cli_size(optarg, 1, 8192, 1, 8192, cfg.w, cfg.h))
        cli_usage_error(prog, "--size wants WxH, 1x1 to 8192x8192: %s", optarg);
      break;
    case 's':
      if (!cli_int(optarg, 0, 4294967295L, seed)) cli_usage_error(prog, "--seed wants 0..4294967295: %s", optarg);
      cfg.seed = (unsigned)seed;
      break;
    case 'm':
      // cli_number's range includes its ends, so 0 passes it and needs the second test. That test
      // reads minutes only after a successful parse, since a failed one leaves it unset.
      if (!cli_number(optarg, 0, 10080, minutes) || minutes <= 0)
        cli_usage_error(prog, "--minutes wants a time above 0 and up to 10080: %s", optarg);
      // The garden runs in 22 ms ticks: less than one would soak nothing.
      if (minutes * 60 * 1000 < 22)
        cli_usage_error(prog, "--minutes %s is shorter than one tick of the show (22 ms)", optarg);
      cfg.garden_seconds = minutes * 60;
      break;
    default: cli_bad_option(prog, c, argv);
    }
  }
  if (optind < argc) cli_usage_error(prog, "unexpected argument: %s", argv[optind]);
  soak_report rep;
  bool ok = soak_run(cfg, rep);
  // The size is taken from the report, not from cfg, because a small requested size is raised.
  printf("soak %dx%d seed %u: %.1f simulated minutes in the garden, %lld ticks in all\n", rep.w,
         rep.h, cfg.seed, cfg.garden_seconds / 60, rep.ticks);
  printf("  %d actions, %d boxes opened, %d tune changes, %d heard at once\n", rep.actions,
         rep.boxes_opened, rep.tune_changes, rep.tune_changes_heard);
  printf("  resident memory: %ld KB early in the garden, %ld KB at its end, %ld KB peak\n",
         rep.rss_start_kb, rep.rss_end_kb, rep.rss_peak_kb);
  for (const std::string &p : rep.problems) printf("  problem: %s\n", p.c_str());
  printf("%s\n", ok ? "soak: no problems" : "soak: FAILED");
  // Repeats the first problem on standard error, where it stays visible when the report is
  // redirected. The run can fail with an empty list, so the first entry is read only if there is
  // one.
  if (!ok)
    cli_error("%zu problem(s), the first: %s", rep.problems.size(),
              rep.problems.empty() ? "none named" : rep.problems[0].c_str());
  // A 0 here still becomes 1 if the exit handler set up at the start finds that standard output
  // could not be written.
  return ok ? 0 : 1;
}
