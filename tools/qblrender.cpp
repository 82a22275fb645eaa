// qblrender: renders a QBL or AHX module file, a score, or one of the
// program's nine tunes, to a 44 100 Hz 16-bit stereo WAV file, or prints
// what the module holds.
#include "assets/tunes.h"
#include "replayer/qbl_replay.h"
#include "tools/lib/meter.h"
#include "tools/lib/module_source.h"
#include "tools/lib/render_tune.h"
#include "tools/lib/wav.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static const char usage[] =
    "usage: qblrender [options] MODULE|SCORE\n"
    "       qblrender [options] --tune N\n"
    "Renders a QBL or AHX module, or a score (.qbs), to a 44100 Hz 16-bit stereo\n"
    "WAV file.\n"
    "\n"
    "  -t, --tune N       render the program's tune N (0..8) instead of a file\n"
    "  -o, --output FILE  the WAV file to write (default: MODULE with .wav, or tuneN.wav)\n"
    "  -s, --subsong N    subsong to play, 0 = the main song (default 0)\n"
    "  -l, --seconds S    length in seconds, e.g. 30 or 2.5\n"
    "  -n, --loops N      length in loops: stop when the song has wrapped N times\n"
    "                     (default: 1 loop, the song until it first wraps)\n"
    "  -m, --stereo M     stereo separation for AHX modules, 0 (none) .. 4 (full);\n"
    "                     default 4; QBL modules carry their own\n"
    "  -i, --info         print the module's details instead of rendering\n"
    "  -h, --help         show this text\n";

// Longest sound a loop search or --info looks through.
static const double max_search_seconds = 3600;
// A WAV file holds at most 4 GiB of sound: about 6.7 hours of this format.
static const double max_render_seconds = 6 * 3600;

static int fail_usage(const char *what, const char *arg = nullptr) {
  fprintf(stderr, "qblrender: %s%s%s\n", what, arg ? ": " : "", arg ? arg : "");
  fprintf(stderr, "Try 'qblrender --help'.\n");
  return 2;
}

static int fail(const std::string &what) {
  fprintf(stderr, "qblrender: %s\n", what.c_str());
  return 1;
}

// A whole decimal number in lo..hi.
static bool parse_int(const char *s, long lo, long hi, long &out) {
  char *end;
  errno = 0;
  long v = strtol(s, &end, 10);
  if (errno || end == s || *end || v < lo || v > hi) return false;
  out = v;
  return true;
}

static bool parse_seconds(const char *s, double &out) {
  char *end;
  errno = 0;
  double v = strtod(s, &end);
  if (errno || end == s || *end || !(v > 0) || v > max_render_seconds) return false;
  out = v;
  return true;
}

static std::string wav_name(const std::string &module) {
  size_t slash = module.find_last_of('/');
  size_t dot = module.find_last_of('.');
  std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                         ? module.substr(0, dot)
                         : module;
  return stem + ".wav";
}

// Redraws the bar when the shown percentage changes.
struct progress_bar {
  bool on;
  int shown = -1;
  void show(long done, long total) {
    if (!on || total <= 0) return;
    int pct = (int)(done * 100 / total);
    if (pct == shown) return;
    shown = pct;
    char bar[41];
    int filled = pct * 40 / 100;
    for (int i = 0; i < 40; i++) bar[i] = i < filled ? '#' : '.';
    bar[40] = 0;
    fprintf(stderr, "\r[%s] %3d%%", bar, pct);
    if (done >= total) fputc('\n', stderr);
    fflush(stderr);
  }
};

static void print_info(const qbl_tune *t, const std::string &format, unsigned subsong, long wrap) {
  printf("title:        %s\n", t->name);
  printf("format:       %s\n", format.c_str());
  printf("channels:     %d\n", t->channels);
  printf("positions:    %d (restart at %d)\n", t->position_count, t->restart);
  printf("track length: %d rows\n", t->track_length);
  printf("tracks:       %d\n", t->track_max + 1);
  printf("instruments:  %d\n", t->instrument_count);
  printf("subsongs:     %d\n", t->subsong_count);
  printf("speed:        x%d\n", t->speed_multiplier);
  if (wrap < 0) {
    printf("length:       does not wrap within %.0f s (subsong %u)\n", max_search_seconds, subsong);
  } else {
    printf("length:       %.2f s until the song wraps (subsong %u)\n",
           (double)wrap / t->frequency, subsong);
  }
}

// The meter's figures for the song until it wraps (nothing when it does not).
static void print_loudness(qbl_tune *t, long wrap) {
  meter *m = wrap > 0 ? meter_open(t->frequency) : nullptr;
  if (!m) return;
  render_tune(t, wrap, [&](const int16_t *s, size_t n) { return meter_add(m, s, n); });
  meter_figures f;
  if (meter_close(m, f)) fputs(meter_lines(f).c_str(), stdout);
}

int main(int argc, char **argv) {
  const char *module = nullptr, *output = nullptr;
  long tune_n = -1, subsong = 0, loops = 0, stereo = 4;
  double seconds = 0;
  bool info = false;

  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    auto value = [&](const char *&out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    const char *v = nullptr;
    if (a == "-h" || a == "--help") {
      fputs(usage, stdout);
      return 0;
    } else if (a == "-i" || a == "--info") {
      info = true;
    } else if (a == "-t" || a == "--tune") {
      if (!value(v) || !parse_int(v, 0, 8, tune_n)) return fail_usage("--tune wants a tune number 0..8", v);
    } else if (a == "-o" || a == "--output") {
      if (!value(output)) return fail_usage("--output wants a file name");
    } else if (a == "-s" || a == "--subsong") {
      if (!value(v) || !parse_int(v, 0, 255, subsong)) return fail_usage("--subsong wants a number 0..255", v);
    } else if (a == "-l" || a == "--seconds") {
      if (!value(v) || !parse_seconds(v, seconds)) return fail_usage("--seconds wants a length above 0 and up to 21600", v);
    } else if (a == "-n" || a == "--loops") {
      if (!value(v) || !parse_int(v, 1, 1000, loops)) return fail_usage("--loops wants a number 1..1000", v);
    } else if (a == "-m" || a == "--stereo") {
      if (!value(v) || !parse_int(v, 0, 4, stereo)) return fail_usage("--stereo wants a mode 0..4", v);
    } else if (a.size() > 1 && a[0] == '-') {
      return fail_usage("unknown option", argv[i]);
    } else if (module) {
      return fail_usage("more than one module given", argv[i]);
    } else {
      module = argv[i];
    }
  }
  if (!module && tune_n < 0) return fail_usage("no module given");
  if (module && tune_n >= 0) return fail_usage("give a module file or --tune, not both");
  if (seconds > 0 && loops > 0) return fail_usage("give --seconds or --loops, not both");
  if (loops == 0) loops = 1;

  qbl_InitReplayer();
  qbl_tune *t;
  std::string format, out_name;
  if (module) {
    std::vector<uint8_t> image;
    std::string err;
    std::vector<std::string> warnings;
    if (!read_module_image(module, image, err, &warnings)) return fail(err);
    for (const std::string &w : warnings) fprintf(stderr, "%s\n", w.c_str());
    t = load_module_image(image, 44100, (int32_t)stereo, err);
    if (!t) return fail(std::string(module) + ": " + err);
    format = module_image_format(image);
    out_name = output ? output : wav_name(module);
  } else {
    t = qbl_reset(tune_image[tune_n], (uint32_t)tune_length[tune_n], (int32_t)stereo, 44100, 0);
    if (!t) return fail("tune " + std::to_string(tune_n) + " does not load");
    format = "QBL";
    out_name = output ? output : "tune" + std::to_string(tune_n) + ".wav";
  }
  if (subsong > t->subsong_count) {
    int count = t->subsong_count;
    qbl_FreeTune(t);
    return fail("subsong " + std::to_string(subsong) + " does not exist; the module has " +
                std::to_string(count) + " besides the main song");
  }

  if (info) {
    long wrap = loop_samples(t, (unsigned)subsong, 1, max_search_seconds);
    print_info(t, format, (unsigned)subsong, wrap);
    print_loudness(t, wrap);
    qbl_FreeTune(t);
    return 0;
  }

  long total;
  if (seconds > 0) {
    total = lround(seconds * 44100);
    qbl_InitSubsong(t, (unsigned)subsong);
  } else {
    total = loop_samples(t, (unsigned)subsong, (int)loops, max_search_seconds);
    if (total < 0) {
      qbl_FreeTune(t);
      return fail("the song does not wrap " + std::to_string(loops) + " time(s) within " +
                  std::to_string((int)max_search_seconds) + " s; give --seconds instead");
    }
  }
  if (module && out_name == module) {
    qbl_FreeTune(t);
    return fail("the output would overwrite the module");
  }

  wav_writer w;
  if (!wav_open(w, out_name.c_str())) {
    qbl_FreeTune(t);
    return fail(w.error);
  }
  progress_bar bar{isatty(STDERR_FILENO) != 0};
  long done = 0;
  bool ok = render_tune(t, total, [&](const int16_t *s, size_t n) {
    if (!wav_append(w, s, n)) return false;
    done += (long)n;
    bar.show(done, total);
    return true;
  });
  qbl_FreeTune(t);
  if (!ok) {
    wav_abort(w);
    return fail(w.error.empty() ? "rendering failed" : w.error);
  }
  if (!wav_close(w)) return fail(w.error);
  return 0;
}
