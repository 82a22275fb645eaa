// florisong-shots: plays the show on a simulated clock with scripted input
// and writes frames, the sound and a log of what happened.
#include "tools/lib/cli.h"
#include "tools/lib/recorder.h"
#include "tools/lib/tour.h"
#include "tools/lib/video.h"

#include "app/shell.h"
#include "platform/screen.h"
#include "platform/screen_sdl.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

// Parses the command line into a recorder setup, then drives the show one tick at a time in a
// single loop until the show ends, a tick limit is reached or an output fails. Scripted events are
// queued before the first step. After each step the optional tour acts, the video takes the screen
// and chosen frames are saved. Sound reaches the video through a tap set on the recorder, so the
// video writer is opened after the recorder starts and closed only after the last step. A live run
// leaves before all of this. The first failure decides the message and the exit status.
static const char usage[] =
    "usage: florisong-shots [options]\n"
    "Runs the show on a simulated clock of 22 ms ticks: the recorder calls the\n"
    "scene tick, the audio callback and the compositor itself, so a run is\n"
    "exactly repeatable. Logs part changes, tune changes, captions and the\n"
    "text box to standard output.\n"
    "\n"
    "  -r, --size WxH   screen size, 1x1 to 8192x8192 (default 320x240, raised\n"
    "                   to 256x192 at least)\n"
    "  -s, --seed N     random seed (default 1)\n"
    "  -t, --ticks N    stop after N ticks (default: when the show ends, at\n"
    "                   most 100000 ticks)\n"
    "  -e, --event E    scripted input, repeatable:\n"
    "                     key@T:NAME     NAME: return escape space shift f f1\n"
    "                                    or a key number\n"
    "                     click@T:X,Y    press on tick T, release on T + 1\n"
    "                     click@T:#N     press on the object whose hit id is\n"
    "                                    N, at its pixel deepest inside it in\n"
    "                                    the last frame (1..8 tune\n"
    "                                    petals, 9..16 text petals, 17 18 heads,\n"
    "                                    19 sun, 22 box, 100 101 butterflies,\n"
    "                                    200..203 clouds)\n"
    "                     tap@T:A        press and release at A (X,Y or #N)\n"
    "                                    in one batch on tick T\n"
    "                     drag@T:A:X,Y   press at A (X,Y or #N), move to X,Y\n"
    "                                    over 10 ticks, release\n"
    "                     resize@T:WxH   the window asks for W x H on tick\n"
    "                                    T; the show goes on at that size\n"
    "  -f, --frames L   write the frame after each tick of the comma list L\n"
    "      --every N    write the frame after every N-th tick\n"
    "  -o, --out DIR    directory for frames (default .): DIR/frame-TTTTT.bmp\n"
    "  -a, --wav FILE   write the sound as a 44100 Hz 16-bit stereo WAV file\n"
    "      --video FILE write the show with its sound as a video: FILE.mp4\n"
    "                   (H.264 and AAC) or FILE.webm (VP9 and Opus), the\n"
    "                   screen's size; a progress line goes to standard error\n"
    "      --fps N      the video's frames a second, 1..240, each showing the\n"
    "                   latest tick (default: one frame per 22 ms tick)\n"
    "      --tour       the listener for a video of the whole disk: after the\n"
    "                   intro it plays every tune petal in turn to its end,\n"
    "                   opens a text, knocks a butterfly, finds the bonus\n"
    "                   cloud and ends with the sun\n"
    "      --tour-seconds S\n"
    "                   the tour, with each tune played at most S seconds\n"
    "      --live S     instead: run the real program with its own threads\n"
    "                   for S seconds under random clicks (for the thread\n"
    "                   sanitizer); -r and -s apply\n"
    "  -h, --help       this text\n"
    "  -V, --version    show the version\n"
    "Exit status: 0 done, 1 failed, 2 bad usage.\n";

static const char prog[] = "florisong-shots";

static int fail(const std::string &msg) {
  fprintf(stderr, "florisong-shots: %s\n", cli_escaped(msg).c_str());
  return 1;
}

// Sample frames of sound per tick, times 10: 22 ms at 44 100 Hz.
static const long long tick_frames_x10 = 9702;

// The progress line on standard error: rewritten in place twice a second on
// a terminal, otherwise one line a minute of show; a last line at the end.
struct video_progress {
  // Both times start at the same instant, so on a terminal the first line appears no sooner than
  // half a second into the run.
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now(), shown = start;
  double shown_seconds = 0;
  bool tty = isatty(2);
};

// Compares the seconds of show in the video with the wall time since p was made: 120 s of show
// after 60 s of work prints 2.0x. The stored marks move only when a line is printed, so skipped
// calls add up towards the next one.
static void show_progress(video_progress &p, const video_writer *v, bool last) {
  auto now = std::chrono::steady_clock::now();
  double show = video_seconds(v);
  // A terminal is paced by wall time, a log by show time, so a log gets about the same number of
  // lines however fast the machine is.
  if (!last && (p.tty ? now - p.shown < std::chrono::milliseconds(500) : show - p.shown_seconds < 60)) return;
  double wall = std::chrono::duration<double>(now - p.start).count();
  // Minutes and the rest are split from the same value: 125.5 s gives 125 / 60 = 2 and 125.5 - 120
  // = 5.5, shown as 2:05.5. On a terminal only the last line ends in a newline, so that later
  // messages start on a line of their own.
  fprintf(stderr, "%svideo: %d:%04.1f of the show, %.1fx real time%s", p.tty ? "\r" : "", (int)show / 60,
          show - 60 * (int)(show / 60), wall > 0 ? show / wall : 0.0, p.tty && !last ? "" : "\n");
  p.shown = now;
  p.shown_seconds = show;
}

int main(int argc, char **argv) {
  // Registered before any output, so even --help and --version end with status 1 if standard
  // output cannot be written.
  cli_check_stdout_at_exit("florisong-shots");
  rec_config cfg;
  cfg.log = stdout;
  // An every of 0 and a live of -1 mean the option was not given; the accepted ranges start at 1,
  // so neither can be typed.
  long ticks = 100000, every = 0, live = -1, seed;
  bool until_end = true;
  std::set<long> frames;
  std::string out = ".";
  std::string error;
  recorder r;
  std::vector<rec_event> events;

  std::string video_path;
  video_config vcfg;
  bool touring = false;
  double tour_seconds = 0;

  // Long-only options count from 256, above every character code, so they cannot collide with a
  // short option's letter in the switch.
  enum { opt_every = 256, opt_live, opt_video, opt_fps, opt_tour, opt_tour_seconds };
  static const option longs[] = {
      {"size", required_argument, nullptr, 'r'},   {"seed", required_argument, nullptr, 's'},
      {"ticks", required_argument, nullptr, 't'},  {"event", required_argument, nullptr, 'e'},
      {"frames", required_argument, nullptr, 'f'}, {"every", required_argument, nullptr, opt_every},
      {"out", required_argument, nullptr, 'o'},    {"wav", required_argument, nullptr, 'a'},
      {"live", required_argument, nullptr, opt_live}, {"help", no_argument, nullptr, 'h'},
      {"video", required_argument, nullptr, opt_video}, {"fps", required_argument, nullptr, opt_fps},
      {"tour", no_argument, nullptr, opt_tour},
      {"tour-seconds", required_argument, nullptr, opt_tour_seconds},
      {"version", no_argument, nullptr, 'V'},      {nullptr, 0, nullptr, 0}};
  // getopt's own messages are off. The leading ':' in the option string makes a missing value come
  // back as ':' rather than '?', which cli_bad_option uses to tell the two errors apart.
  opterr = 0;
  for (int c; (c = getopt_long(argc, argv, ":r:s:t:e:f:o:a:hV", longs, nullptr)) != -1;) {
    switch (c) {
    case 'h': fputs(usage, stdout); return 0;
    case 'V': cli_print_version(prog); return 0;
    case 'r':
      if (!cli_size(optarg, 1, 8192, 1, 8192, cfg.w, cfg.h))
        cli_usage_error(prog, "--size wants WxH, 1x1 to 8192x8192: %s", optarg);
      break;
    case 's':
      // Parsed as a long because the upper bound does not fit an int; the range check makes the
      // cast to unsigned lossless.
      if (!cli_int(optarg, 0, 4294967295L, seed)) cli_usage_error(prog, "--seed wants 0..4294967295: %s", optarg);
      cfg.seed = (unsigned)seed;
      break;
    case 't':
      if (!cli_int(optarg, 1, 10000000, ticks)) cli_usage_error(prog, "--ticks wants 1..10000000: %s", optarg);
      // Stopping at a count the user chose is expected, so the closing "stopped after" line is
      // dropped.
      until_end = false;
      break;
    case 'e': {
      rec_event e;
      if (!rec_parse_event(optarg, e, &error)) cli_usage_error(prog, "%s", error.c_str());
      events.push_back(e);
      break;
    }
    case 'f': {
      std::string list = optarg;
      // The <= lets an empty last item be seen and refused. "5,9" reads 5 at p = 0 and 9 at p = 2,
      // then p = 4 ends the loop; "5," reaches p = 2, equal to the size, and cli_int rejects the
      // empty text.
      for (size_t p = 0; p <= list.size();) {
        size_t q = list.find(',', p);
        if (q == std::string::npos) q = list.size();
        long n;
        if (!cli_int(list.substr(p, q - p).c_str(), 1, 10000000, n))
          cli_usage_error(prog, "--frames wants ticks 1..10000000 separated by commas: %s", optarg);
        // A set, so repeated ticks and any order in the list are harmless.
        frames.insert(n);
        p = q + 1;
      }
      break;
    }
    case opt_every:
      if (!cli_int(optarg, 1, 10000000, every)) cli_usage_error(prog, "--every wants 1..10000000: %s", optarg);
      break;
    case 'o': out = cli_path("florisong-shots", "--out", optarg); break;
    case 'a': cfg.wav_path = cli_path("florisong-shots", "--wav", optarg); break;
    case opt_live:
      if (!cli_int(optarg, 1, 3600, live)) cli_usage_error(prog, "--live wants seconds 1..3600: %s", optarg);
      break;
    case opt_video:
      video_path = optarg;
      if (!video_path_ok(video_path, error)) cli_usage_error(prog, "%s", error.c_str());
      break;
    case opt_fps: {
      long fps;
      if (!cli_int(optarg, 1, 240, fps)) cli_usage_error(prog, "--fps wants 1..240: %s", optarg);
      vcfg.fps = (int)fps;
      break;
    }
    case opt_tour: touring = true; break;
    case opt_tour_seconds:
      if (!cli_number(optarg, 0.1, 3600, tour_seconds))
        cli_usage_error(prog, "--tour-seconds wants 0.1..3600: %s", optarg);
      // Giving a limit implies --tour; with --tour alone tour_seconds stays 0.
      touring = true;
      break;
    default: cli_bad_option(prog, c, argv);
    }
  }
  if (optind < argc) cli_usage_error(prog, "unexpected argument: %s", argv[optind]);
  if (!video_path.empty() && video_path == cfg.wav_path)
    cli_usage_error(prog, "--video and --wav name the same file: %s", video_path.c_str());

  // Only the size, the duration and the seed are passed on, so events, frames, video, sound file
  // and tour options have no effect here.
  if (live > 0) return rec_live(cfg.w, cfg.h, (int)live, cfg.seed);

  if (!rec_start(r, cfg)) {
    // The reason is copied out before rec_finish gets the recorder.
    std::string why = r.wav.error.empty() ? "could not start the show" : "audio file: " + r.wav.error;
    rec_finish(r);
    return fail(why);
  }
  for (const rec_event &e : events) rec_schedule(r, e);
  int status = 0;
  video_writer *video = nullptr;
  if (!video_path.empty()) {
    // The size comes from the running screen, not from cfg, because a small requested size is
    // raised when the show starts.
    vcfg.path = video_path, vcfg.w = the_screen().w, vcfg.h = the_screen().h;
    if (!(video = video_open(vcfg, error))) {
      rec_finish(r);
      return fail(error);
    }
    // Set on r.cfg because the local cfg was already handed over in rec_start, before the video
    // writer existed.
    r.cfg.audio_tap = video_sound, r.cfg.audio_ctx = video;
  }
  tour t;
  tour_start(t, tour_seconds);
  video_progress progress;
  while (r.tick < ticks) {
    // A paused show's device plays silence, which the video keeps in step.
    if (video && shell.paused) video_silence(video, tick_frames_x10);
    // A zero does not leave the loop at once: the last tick still gets its tour step, video frame
    // and saved frame before the break below.
    int more = rec_step(r);
    if (touring) tour_step(t, r);
    if (video) {
      // A failed video tick only clears more; no message is printed here, and video_close is asked
      // for the error after the loop.
      if (!video_tick(video, screen_surface(), r.tick)) more = 0;
      show_progress(progress, video, false);
    }
    // The test of every comes first because it may be 0, which must not reach the modulo. A tick
    // chosen by both options is written once.
    if (frames.count(r.tick) || (every && r.tick % every == 0)) {
      char name[32];
      // Tick 42 becomes /frame-00042.bmp. The width is a minimum: the largest tick, 10000000,
      // takes 8 digits and still fits the buffer.
      snprintf(name, sizeof name, "/frame-%05d.bmp", r.tick);
      if (!rec_save_frame(r, (out + name).c_str())) {
        // One frame that cannot be written means the folder is wrong:
        // stop at the first, with its reason on stderr.
        fail("cannot write the frame " + out + name);
        status = 1;
        break;
      }
    }
    if (!more) break;
  }
  // Reports a default run that stopped before the show ended, at the latest at 100000 ticks, which
  // is 2200 s or 36 min 40 s of show.
  if (until_end && !r.ended && !status) fprintf(stdout, "stopped after %d ticks\n", r.tick);
  if (video) {
    show_progress(progress, video, true);
    // The close stands before the status test so that it runs even after a failed frame; only its
    // message is held back then. The same order is used for rec_finish below.
    if (!video_close(video, error) && !status) status = fail(error);
  }
  std::string wav_error;
  if (!rec_finish(r, &wav_error) && !status) status = fail(wav_error);
  return status;
}
