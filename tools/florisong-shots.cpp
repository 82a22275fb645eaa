// florisong-shots: plays the show on a simulated clock with scripted input
// and writes frames, the sound and a log of what happened.
#include "tools/lib/recorder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

static const char usage[] =
    "usage: florisong-shots [options]\n"
    "Runs the show on a simulated clock of 22 ms ticks: the recorder calls the\n"
    "scene tick, the audio callback and the compositor itself, so a run is\n"
    "exactly repeatable. Logs part changes, tune changes, captions and the\n"
    "text box to standard output.\n"
    "\n"
    "  -r<W>x<H>        screen size (default 320x240, at least 256x192)\n"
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
    "  -f, --frames L   write the frame after each tick of the comma list L\n"
    "      --every N    write the frame after every N-th tick\n"
    "  -o, --out DIR    directory for frames (default .): DIR/frame-TTTTT.bmp\n"
    "  -a, --wav FILE   write the sound as a 44100 Hz 16-bit stereo WAV file\n"
    "      --live S     instead: run the real program with its own threads\n"
    "                   for S seconds under random clicks (for the thread\n"
    "                   sanitizer); -r and -s apply\n"
    "  -h, --help       this text\n";

static int fail(const std::string &msg) {
  fprintf(stderr, "florisong-shots: %s\n", msg.c_str());
  return 1;
}

static bool number(const char *s, long lo, long hi, long &v) {
  char *end;
  v = strtol(s, &end, 10);
  return *s && !*end && v >= lo && v <= hi;
}

int main(int argc, char **argv) {
  rec_config cfg;
  cfg.log = stdout;
  long ticks = 100000, every = 0, live = -1;
  bool until_end = true;
  std::set<long> frames;
  std::string out = ".";
  std::string error;
  recorder r;
  std::vector<rec_event> events;

  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    auto value = [&](const char *what) -> const char * {
      if (i + 1 >= argc) return nullptr;
      (void)what;
      return argv[++i];
    };
    const char *v = nullptr;
    long n;
    if (a == "-h" || a == "--help") {
      fputs(usage, stdout);
      return 0;
    } else if (a.compare(0, 2, "-r") == 0) {
      int w, h, end = 0;
      char x;
      if (sscanf(a.c_str() + 2, "%d%c%d%n", &w, &x, &h, &end) != 3 || x != 'x' ||
          a[2 + end] != 0 || w <= 0 || h <= 0 || w > 8192 || h > 8192)
        return fail("bad size \"" + a + "\", want -r<W>x<H>");
      cfg.w = w, cfg.h = h;
    } else if (a == "-s" || a == "--seed") {
      if (!(v = value("seed")) || !number(v, 0, 4294967295L, n)) return fail("bad seed");
      cfg.seed = (unsigned)n;
    } else if (a == "-t" || a == "--ticks") {
      if (!(v = value("ticks")) || !number(v, 1, 10000000, ticks)) return fail("bad tick count");
      until_end = false;
    } else if (a == "-e" || a == "--event") {
      rec_event e;
      if (!(v = value("event"))) return fail("-e needs an event");
      if (!rec_parse_event(v, e, &error)) return fail(error);
      events.push_back(e);
    } else if (a == "-f" || a == "--frames") {
      if (!(v = value("frames"))) return fail("-f needs a list of ticks");
      std::string list = v;
      for (size_t p = 0; p <= list.size();) {
        size_t q = list.find(',', p);
        if (q == std::string::npos) q = list.size();
        if (!number(list.substr(p, q - p).c_str(), 1, 10000000, n))
          return fail("bad frame list \"" + list + "\"");
        frames.insert(n);
        p = q + 1;
      }
    } else if (a == "--every") {
      if (!(v = value("every")) || !number(v, 1, 10000000, every)) return fail("bad --every");
    } else if (a == "-o" || a == "--out") {
      if (!(v = value("out"))) return fail("-o needs a directory");
      out = v;
    } else if (a == "-a" || a == "--wav") {
      if (!(v = value("wav"))) return fail("-a needs a file name");
      cfg.wav_path = v;
    } else if (a == "--live") {
      if (!(v = value("live")) || !number(v, 1, 3600, live)) return fail("bad --live seconds");
    } else {
      return fail("unknown option \"" + a + "\" (see --help)");
    }
  }

  if (live > 0) return rec_live(cfg.w, cfg.h, (int)live, cfg.seed);

  if (!rec_start(r, cfg)) {
    rec_finish(r);
    return fail("could not start the show");
  }
  for (const rec_event &e : events) rec_schedule(r, e);
  int status = 0;
  while (r.tick < ticks) {
    int more = rec_step(r);
    if (frames.count(r.tick) || (every && r.tick % every == 0)) {
      char name[32];
      snprintf(name, sizeof name, "/frame-%05d.bmp", r.tick);
      if (!rec_save_frame(r, (out + name).c_str())) status = 1;
    }
    if (!more) break;
  }
  if (until_end && !r.ended) fprintf(stdout, "stopped after %d ticks\n", r.tick);
  if (!rec_finish(r)) status = 1;
  return status;
}
