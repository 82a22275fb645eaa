// qblrender: renders a QBL or AHX module file, a score, or the program's
// tunes, to 16-bit stereo WAV files, or prints what a module holds.
#include "assets/tunes.h"
#include "replayer/qbl_replay.h"
#include "tools/lib/atomic_file.h"
#include "tools/lib/cli.h"
#include "tools/lib/flac.h"
#include "tools/lib/meter.h"
#include "tools/lib/module_source.h"
#include "tools/lib/render_tune.h"
#include "tools/lib/wav.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Turns a module, a score or a built-in tune into a WAV file, the built-in set into an album, or
// prints a module's figures. main parses the options and then takes one of three paths:
// render_album, the info printout, or a single render_wav. On each path a tune is loaded, its
// length is worked out in sample frames at wav_rate, and only then is it played, from the start
// again. main and render_album free the tunes they work on, also when they fail. Lengths stay at
// wav_rate throughout; the output rate travels separately in render_output.
static const char prog[] = "qblrender";

// The limits are written out here as plain text, and again in some error messages, while the
// option parser checks against max_render_seconds and tune_count. A change to either constant
// needs the text changed with it.
static const char usage[] =
    "usage: qblrender [options] MODULE|SCORE\n"
    "       qblrender [options] --tune N\n"
    "       qblrender [--rate HZ] [--fade S] [--loops N] [--flac] --album DIR\n"
    "Renders a QBL or AHX module, or a score (.qbs), to a 16-bit stereo WAV file\n"
    "(44100 Hz unless --rate says otherwise), or prints what the module holds.\n"
    "\n"
    "  -t, --tune N       render the program's tune N (0..8) instead of a file\n"
    "  -o, --output FILE  the WAV file to write, - for standard output (default:\n"
    "                     MODULE with .wav, or tuneN.wav)\n"
    "  -s, --subsong N    subsong to play, 0 = the main song (default 0)\n"
    "  -l, --seconds S    length in seconds, e.g. 30 or 2.5 (at most 21600)\n"
    "  -n, --loops N      length in loops: stop when the song has wrapped N times\n"
    "                     (default: 1 loop, the song until it first wraps)\n"
    "  -f, --fade S       fade the last S seconds out to silence\n"
    "  -r, --rate HZ      output rate, 8000..192000 (default 44100); the replayer\n"
    "                     runs at 44100 Hz and the sound is resampled\n"
    "  -m, --stereo M     stereo separation for AHX modules, 0 (none) .. 4 (full);\n"
    "                     default 4; QBL modules carry their own\n"
    "  -a, --album DIR    write the disk's nine tunes into DIR as \"01 TITLE.wav\"\n"
    "                     .. \"09 TITLE.wav\" with title, artist, album, track,\n"
    "                     year and genre tags, each played twice through (or\n"
    "                     --loops N times) and then faded out over ten more\n"
    "                     seconds (or --fade S)\n"
    "  -F, --flac         with --album: write FLAC files (\"01 TITLE.flac\"), the\n"
    "                     same sound and tags, losslessly compressed\n"
    "  -i, --info         print the module's details and the output's rate and\n"
    "                     length instead of rendering\n"
    "  -h, --help         show this text\n"
    "  -V, --version      show the version\n"
    "\n"
    "An existing output file is replaced only once the new one is complete;\n"
    "a device, FIFO or symlink at the output is written through, never replaced.\n"
    "Exit status: 0 done, 1 failed, 2 bad usage.\n";

// Longest sound a loop search or --info looks through.
static const double max_search_seconds = 3600;
// A WAV file holds at most 4 GiB of sound: about 6.7 hours at 44 100 Hz.
static const double max_render_seconds = 6 * 3600;
// --album: the tail after the loops, faded out.
static const double album_fade_seconds = 10;

// Returns 1 so that a caller can end with "return fail(...)" and have that become the exit status.
// It frees nothing: a caller that holds a tune must free it first. The text is escaped because it
// can carry file names and module data.
static int fail(const std::string &what) {
  fprintf(stderr, "%s: %s\n", prog, cli_escaped(what).c_str());
  return 1;
}

// Swaps the extension for .wav and keeps the directory, so the output lands beside the module.
static std::string wav_name(const std::string &module) {
  // A dot counts as an extension only after the last slash: "a/song.qbl" gives "a/song.wav", but
  // "v1.2/song" has its dot in the directory and becomes "v1.2/song.wav", not "v1.wav".
  size_t slash = module.find_last_of('/');
  size_t dot = module.find_last_of('.');
  std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                         ? module.substr(0, dot)
                         : module;
  return stem + ".wav";
}

// A file name from a title: letters, digits, spaces and hyphens kept, other
// bytes dropped (no slash, no leading dot, nothing a shell or another
// system trips over), runs of spaces made one.
static std::string safe_name(const char *title) {
  // The result can be empty when no byte of the title is kept. render_album puts the track number
  // in front, so even then its file names stay distinct.
  std::string s;
  for (const char *p = title; *p; p++) {
    char c = *p;
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '-' || c == ' ';
    // A space is skipped at the start or after another kept space. The test looks at the output,
    // not the title, so "A & B" becomes "A B": the & is dropped and the second space then meets
    // the first.
    if (!keep || (c == ' ' && (s.empty() || s.back() == ' '))) continue;
    s += c;
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Redraws the bar when the shown percentage changes.
struct progress_bar {
  // Set from whether stderr is a terminal, so redirected output gets no carriage returns.
  bool on;
  // -1 equals no percentage, so the first call draws even at 0%. Each render needs a fresh bar to
  // start from this state.
  int shown = -1;
  void show(long long done, long long total) {
    // A total of zero would divide by zero below.
    if (!on || total <= 0) return;
    int pct = (int)(done * 100 / total);
    if (pct == shown) return;
    shown = pct;
    char bar[41];
    // Rounds down: 50 of 200 is 25%, which fills 10 of the 40 cells, and 99% fills 39, so the last
    // cell appears only at 100%.
    int filled = pct * 40 / 100;
    for (int i = 0; i < 40; i++) bar[i] = i < filled ? '#' : '.';
    bar[40] = 0;
    // Goes to stderr because standard output may be carrying the WAV itself, with "-o -". The
    // carriage return puts each bar over the one before.
    fprintf(stderr, "\r[%s] %3d%%", bar, pct);
    // Ends the line once: a repeated call at the full total has the same percentage and returns
    // earlier.
    if (done >= total) fputc('\n', stderr);
    fflush(stderr);
  }
};

// wrap and render_frames are both frame counts at the replayer's rate, and negative means that no
// wrap was found. wrap describes the song itself, render_frames what the given options would
// render.
static void print_info(const qbl_tune *t, const std::string &format, unsigned subsong, long wrap,
                       const render_output &o, long render_frames) {
  printf("title:        %s\n", cli_escaped(t->name).c_str());
  printf("format:       %s\n", format.c_str());
  printf("channels:     %d\n", t->channels);
  printf("positions:    %d (restart at %d)\n", t->position_count, t->restart);
  printf("track length: %d rows\n", t->track_length);
  // track_max is the highest track number, counted from 0, hence the + 1.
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
  if (render_frames < 0) {
    printf("output:       %d Hz, 16-bit stereo; the song does not wrap, give --seconds\n", o.rate);
  } else {
    // The count is converted to the output rate first, so the seconds printed after it must be
    // divided by o.rate and not by the tune's frequency.
    long long frames = render_output_frames(render_frames, o.rate);
    printf("output:       %d Hz, 16-bit stereo, %lld sample frames (%.2f s)\n", o.rate, frames,
           (double)frames / o.rate);
  }
}

// Sample frames at 44 100 Hz for the length asked: seconds, or loops of
// the subsong (which is then started afresh); -1 when it does not wrap.
static long render_length(qbl_tune *t, unsigned subsong, double seconds, long loops) {
  // seconds is 0 when --seconds was not given, and main lets no other value at or below 0 through.
  if (seconds > 0) {
    // Restarts the tune, as the loop search in the other branch does, so that either way the
    // caller can render straight from the beginning.
    qbl_InitSubsong(t, subsong);
    // Rounds to the nearest frame: 2.5 s gives 110250.
    return lround(seconds * wav_rate);
  }
  return loop_samples(t, subsong, (int)loops, max_search_seconds);
}

// Reads a module file whole (bounded), or compiles a score, and loads it;
// null with the reason. The score compiler's warnings go to stderr.
static qbl_tune *load_module(const char *path, long stereo, std::string &format,
                             std::string &error) {
  // The caller owns the returned tune and must free it with qbl_FreeTune. format is filled in
  // before loading, so it may be set even when the result is null.
  std::vector<uint8_t> image;
  std::vector<std::string> warnings;
  if (!read_module_image(path, image, error, &warnings)) return nullptr;
  for (const std::string &w : warnings) fprintf(stderr, "%s\n", cli_escaped(w).c_str());
  format = module_image_format(image);
  qbl_tune *t = load_module_image(image, wav_rate, (int32_t)stereo, error);
  // Only the loader's message gets the path put in front; an error from read_module_image is
  // passed on as it came.
  if (!t) error = std::string(path) + ": " + error;
  return t;
}

// The album's own tags, the same on every track.
static const char album_title[] = "florisong";
static const char album_year[] = "2026";
static const char album_genre[] = "Chiptune";

// Renders every built-in tune in turn and stops at the first failure, leaving the files already
// finished in place. base supplies the rate, fade and raw setting shared by all tracks.
static int render_album(const std::string &dir, long loops, const render_output &base, bool flac,
                        bool progress) {
  // An existing directory is welcome, but EEXIST also comes back for a plain file of that name,
  // which the stat below sorts out.
  if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) return fail(dir + ": " + strerror(errno));
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail(dir + ": not a directory");
  for (int n = 0; n < tune_count; n++) {
    qbl_tune *t = qbl_reset(tune_image[n], (uint32_t)tune_length[n], 4, wav_rate, 0);
    if (!t) {
      puts(qbl_GetLastErrorMessage());  // the loader's words, as the replayer once printed them
      return fail("tune " + std::to_string(n) + " does not load");
    }
    // Searches at most an hour for all the loops together, not for each one. The tune is at its
    // start again afterwards, ready for the render.
    long loop = loop_samples(t, 0, (int)loops, max_search_seconds);
    if (loop < 0) {
      qbl_FreeTune(t);
      return fail("tune " + std::to_string(n) + " does not wrap");
    }
    // The loops in full, then the tail that fades out.
    long total = loop + lround(base.fade_seconds * wav_rate);
    // A copy for each track, so tags never carry over. Its fade_seconds is the same length just
    // added to total, so the fade begins where the last loop ends: 10 s adds 441000 frames.
    render_output o = base;
    o.tags.title = tunename[n];
    o.tags.artist = author[n];
    o.tags.album = album_title;
    o.tags.track = std::to_string(n + 1);
    o.tags.year = album_year;
    o.tags.genre = album_genre;
    char number[8];
    // Tune numbers count from 0 but tracks from 1, and two digits keep the files in playing order
    // when sorted by name.
    snprintf(number, sizeof number, "%02d ", n + 1);
    std::string path = dir + "/" + number + safe_name(tunename[n]) + (flac ? ".flac" : ".wav");
    progress_bar bar{progress};
    std::string error;
    auto shown = [&](long long done, long long all) { bar.show(done, all); };
    bool ok = flac ? render_flac(t, total, o, path.c_str(), error, shown)
                   : render_wav(t, total, o, path.c_str(), error, shown);
    // Freed before the result is looked at, so success and failure share one release.
    qbl_FreeTune(t);
    if (!ok) return fail(error);
    printf("%s\n", path.c_str());
  }
  return 0;
}

// The meter's figures for the song until it wraps (nothing when it does not).
static void print_loudness(qbl_tune *t, long wrap, bool raw) {
  // Plays the tune from wherever it stands, so the caller must have restarted it. The figures are
  // taken at the replayer's own rate, whatever --rate says.
  meter *m = wrap > 0 ? meter_open(t->frequency) : nullptr;
  if (!m) return;
  render_tune(t, wrap, [&](const int16_t *s, size_t n) { return meter_add(m, s, n); }, raw);
  meter_figures f;
  if (meter_close(m, f)) fputs(meter_lines(f).c_str(), stdout);
}

int main(int argc, char **argv) {
  cli_check_stdout_at_exit("qblrender");
  const char *module = nullptr, *output = nullptr, *album = nullptr;
  // -1 for tune_n and 0 for loops mean "not given". The defaults are filled in only after the
  // checks on conflicting options, which need to tell the two apart.
  long tune_n = -1, subsong = 0, loops = 0, stereo = 4, rate = wav_rate;
  // 0 is a valid fade and means none, so "not given" has to be -1: an album then gets its ten
  // seconds, a single render no fade.
  double seconds = 0, fade = -1;
  const char *seconds_text = "";
  bool info = false, raw = false, flac = false;

  static const option longs[] = {
      {"tune", required_argument, nullptr, 't'},   {"output", required_argument, nullptr, 'o'},
      {"subsong", required_argument, nullptr, 's'}, {"seconds", required_argument, nullptr, 'l'},
      {"loops", required_argument, nullptr, 'n'},  {"fade", required_argument, nullptr, 'f'},
      {"rate", required_argument, nullptr, 'r'},   {"stereo", required_argument, nullptr, 'm'},
      {"album", required_argument, nullptr, 'a'},  {"info", no_argument, nullptr, 'i'},
      {"flac", no_argument, nullptr, 'F'},
      {"help", no_argument, nullptr, 'h'},         {"version", no_argument, nullptr, 'V'},
      {"raw", no_argument, nullptr, 'R'},          {nullptr, 0, nullptr, 0}};
  // Silences getopt's own messages. The leading colon in the option string makes a missing
  // argument return ':' instead of '?', so cli_bad_option can tell it from an unknown option.
  opterr = 0;
  for (int c; (c = getopt_long(argc, argv, ":t:o:s:l:n:f:r:m:a:iFhV", longs, nullptr)) != -1;) {
    switch (c) {
    case 'h': fputs(usage, stdout); return 0;
    case 'V': cli_print_version(prog); return 0;
    case 'i': info = true; break;
    case 'R': raw = true; break;
    case 'o': output = cli_path("qblrender", "--output", optarg); break;
    case 'a': album = cli_path("qblrender", "--album", optarg); break;
    case 'F': flac = true; break;
    case 't':
      if (!cli_int(optarg, 0, tune_count - 1, tune_n))
        cli_usage_error(prog, "--tune wants a tune number 0..%d: %s", tune_count - 1, optarg);
      break;
    case 's':
      if (!cli_int(optarg, 0, 255, subsong)) cli_usage_error(prog, "--subsong wants a number 0..255: %s", optarg);
      break;
    case 'l':
      // Zero passes the range check but is refused here, since 0 stands for "not given" everywhere
      // else.
      if (!cli_number(optarg, 0, max_render_seconds, seconds) || seconds <= 0)
        cli_usage_error(prog, "--seconds wants a length above 0 and up to 21600: %s", optarg);
      seconds_text = optarg;
      break;
    case 'n':
      if (!cli_int(optarg, 1, 1000, loops)) cli_usage_error(prog, "--loops wants a number 1..1000: %s", optarg);
      break;
    case 'f':
      if (!cli_number(optarg, 0, max_render_seconds, fade))
        cli_usage_error(prog, "--fade wants seconds 0..21600: %s", optarg);
      break;
    case 'r':
      if (!cli_int(optarg, 8000, 192000, rate)) cli_usage_error(prog, "--rate wants 8000..192000 Hz: %s", optarg);
      break;
    case 'm':
      if (!cli_int(optarg, 0, 4, stereo)) cli_usage_error(prog, "--stereo wants a mode 0..4: %s", optarg);
      break;
    default: cli_bad_option(prog, c, argv);
    }
  }
  // getopt_long moves the options ahead of the other arguments by default, so the module may stand
  // before or after them on the command line.
  if (optind < argc) module = argv[optind++];
  if (optind < argc) cli_usage_error(prog, "more than one module given: %s", argv[optind]);
  if (seconds > 0 && loops > 0) cli_usage_error(prog, "give --seconds or --loops, not both");
  // A length so short it rounds to no sample would write an empty WAV.
  if (seconds > 0 && render_output_frames(lround(seconds * wav_rate), (int)rate) < 1)
    cli_usage_error(prog, "--seconds %s is shorter than one sample at %ld Hz", seconds_text, rate);

  render_output o;
  o.rate = (int)rate;
  o.raw = raw;
  progress_bar bar{isatty(STDERR_FILENO) != 0};
  qbl_InitReplayer();

  // Handled before the single-render defaults below, because loops still being 0 is what selects
  // two loops here rather than one.
  if (album) {
    if (module || tune_n >= 0 || output || seconds > 0 || subsong || info)
      cli_usage_error(prog, "--album takes only --rate, --fade, --loops, --raw and --flac");
    o.fade_seconds = fade >= 0 ? fade : album_fade_seconds;
    return render_album(album, loops ? loops : 2, o, flac, bar.on);
  }
  if (flac) cli_usage_error(prog, "--flac goes with --album");
  if (!module && tune_n < 0) cli_usage_error(prog, "no module given");
  if (module && tune_n >= 0) cli_usage_error(prog, "give a module file or --tune, not both");
  if (loops == 0) loops = 1;
  // Here the fade lies inside the rendered length and adds nothing to it, unlike the album's tail.
  o.fade_seconds = fade > 0 ? fade : 0;

  qbl_tune *t;
  std::string format, out_name, error;
  if (module) {
    // From here on the tune belongs to main, and each return below that leaves with a loaded tune
    // frees it first.
    t = load_module(module, stereo, format, error);
    if (!t) return fail(error);
    out_name = output ? output : wav_name(module);
  } else {
    t = qbl_reset(tune_image[tune_n], (uint32_t)tune_length[tune_n], (int32_t)stereo, wav_rate, 0);
    if (!t) {
      puts(qbl_GetLastErrorMessage());
      return fail("tune " + std::to_string(tune_n) + " does not load");
    }
    format = "QBL";
    out_name = output ? output : "tune" + std::to_string(tune_n) + ".wav";
  }
  // Subsong 0 is the main song, so the count itself is still valid: with 2 subsongs, 0, 1 and 2
  // can be played.
  if (subsong > t->subsong_count) {
    // Copied out because the message is built after the tune is freed.
    int count = t->subsong_count;
    qbl_FreeTune(t);
    return fail("subsong " + std::to_string(subsong) + " does not exist; the module has " +
                std::to_string(count) + " besides the main song");
  }

  if (info) {
    // The wrap is always measured over one loop, even with --seconds or --loops. render_length
    // must come second: it leaves the tune restarted for print_loudness, which plays it.
    long wrap = loop_samples(t, (unsigned)subsong, 1, max_search_seconds);
    long total = render_length(t, (unsigned)subsong, seconds, loops);
    print_info(t, format, (unsigned)subsong, wrap, o, total);
    print_loudness(t, wrap, raw);
    qbl_FreeTune(t);
    return 0;
  }

  long total = render_length(t, (unsigned)subsong, seconds, loops);
  // Only the loop search can give a negative length, so loops is the right number to name in the
  // message.
  if (total < 0) {
    qbl_FreeTune(t);
    return fail("the song does not wrap " + std::to_string(loops) + " time(s) within " +
                std::to_string((int)max_search_seconds) + " s; give --seconds instead");
  }
  // By device and inode: "./song.qbl" and a link to it are the module too.
  if (module && same_file(out_name, module)) {
    qbl_FreeTune(t);
    return fail("the output " + out_name + " is the module itself");
  }
  bool ok = render_wav(t, total, o, out_name.c_str(), error,
                       [&](long long done, long long all) { bar.show(done, all); });
  qbl_FreeTune(t);
  return ok ? 0 : fail(error);
}
