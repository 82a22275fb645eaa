// qblplay: plays a QBL or AHX module, or a score, through the audio device
// with a live status block in the terminal, and reloads the file when it is
// saved, keeping the place.
#include "replayer/qbl_replay.h"
#include "tools/lib/cli.h"
#include "tools/lib/module_source.h"
#include "tools/lib/player.h"

#include <SDL/SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

static const char prog[] = "qblplay";

static const char usage[] =
    "usage: qblplay [options] MODULE|SCORE\n"
    "Plays a QBL or AHX module, or a score (.qbs), through the audio device with\n"
    "a live line of position, row, tempo and every channel's note and level.\n"
    "Saving the file while it plays reloads it at the same place.\n"
    "\n"
    "  -p, --position N   start at position N (default 0, or A with --loop)\n"
    "  -L, --loop A-B     loop positions A to B: leaving them jumps back to A;\n"
    "                     without it the song plays once: qblplay ends when it\n"
    "                     wraps, jumps back or stops\n"
    "      --raw          the replayer's own samples: without the output stage that\n"
    "                     takes out DC and rumble below 20 Hz, as the program does\n"
    "  -h, --help         show this text\n"
    "  -V, --version      print the version\n"
    "\n"
    "Keys: space pauses and resumes, q quits.\n";

// The main loop wakes this often for keys, and does the rest on multiples.
static const int tick_ms = 50;
static const int redraw_ticks = 2;  // the status block, 10 times a second
static const int watch_ticks = 4;   // the file's size and time, 5 times a second

// ---- The terminal --------------------------------------------------------------
// Raw input (no line buffering, no echo) and a hidden cursor while playing;
// restore_terminal undoes both and is safe to call from a signal handler and
// more than once. Reads never block: not through the terminal settings,
// which a quit signal's handler puts back to line mode at any moment, but
// through O_NONBLOCK on standard input, which stays until the main loop has
// stopped reading (restore_input).

static struct termios cooked;
static int cooked_flags = 0;
static volatile sig_atomic_t raw_on = 0;
static volatile sig_atomic_t nonblocking = 0;
static bool out_tty = false;

static void put(const char *s) {
  ssize_t unused = write(STDOUT_FILENO, s, strlen(s));
  (void)unused;
}

static void restore_terminal() {
  if (!raw_on) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &cooked);
  if (out_tty) put("\x1b[?25h");
  raw_on = 0;
}

static void restore_input() {
  if (!nonblocking) return;
  fcntl(STDIN_FILENO, F_SETFL, cooked_flags);
  nonblocking = 0;
}

static void restore_all() {
  restore_terminal();
  restore_input();
}

static void enter_raw() {
  if (!isatty(STDIN_FILENO)) return;
  struct termios raw = cooked;
  raw.c_lflag &= ~(ICANON | ECHO);  // ISIG stays: Ctrl-C still sends SIGINT
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
  fcntl(STDIN_FILENO, F_SETFL, cooked_flags | O_NONBLOCK);
  nonblocking = 1;
  raw_on = 1;
  if (out_tty) put("\x1b[?25l");
}

// ---- Signals -------------------------------------------------------------------
// Quit signals restore the terminal at once and let the main loop close the
// audio device and end with the signal. A stop (Ctrl-Z) gives the shell a
// sane terminal and takes raw mode back on continuing.

static volatile sig_atomic_t quit_signal = 0;
static volatile sig_atomic_t redraw_whole = 0;

static void on_quit_signal(int sig) {
  restore_terminal();
  quit_signal = sig;
}

// Takes the signal's default action now, from inside its own handler,
// where the signal is blocked until the handler returns.
static void default_action_now(int sig) {
  signal(sig, SIG_DFL);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, sig);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  raise(sig);
}

// abort() (a failed check, an exception nobody caught): give the terminal
// back, then end as abort would.
static void on_abort_signal(int sig) {
  restore_all();
  default_action_now(sig);
}

static void on_stop_signal(int sig) {
  bool was_raw = raw_on;
  restore_all();
  default_action_now(sig);  // stopped here until SIGCONT
  struct sigaction sa = {};
  sa.sa_handler = on_stop_signal;
  sigaction(SIGTSTP, &sa, nullptr);
  if (was_raw) enter_raw();
  redraw_whole = 1;
}

static const int handled_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

// Threads inherit the signal mask: blocked while SDL starts its audio
// thread, these signals are then taken by the main thread alone, where a
// handler wakes the loop's poll and never interrupts the mixer.
static void block_handled_signals(int how) {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : handled_signals) sigaddset(&set, sig);
  sigprocmask(how, &set, nullptr);
}

static void install_signal_handlers() {
  struct sigaction sa = {};
  sa.sa_handler = on_quit_signal;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(sig, &sa, nullptr);
  sa.sa_handler = on_stop_signal;
  sigaction(SIGTSTP, &sa, nullptr);
  sa.sa_handler = on_abort_signal;
  sigaction(SIGABRT, &sa, nullptr);
}

// ---- The status block ------------------------------------------------------------

static int terminal_columns() {
  struct winsize ws;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

// Redraws the block in place on a terminal: back up over the last one and
// overwrite it line by line. A line wider than the terminal wraps, so the
// rows each line takes are counted to know how far to back up. Elsewhere,
// prints the clock line once a second and the message when it changes.
struct display {
  int drawn = 0;  // terminal rows of the block on screen
  int plain_second = -1;
  std::string plain_message;

  void show(const std::vector<std::string> &lines, const player_status &s) {
    if (!out_tty) {
      int second = (int)s.seconds;
      if (second != plain_second) printf("%s\n", lines[1].c_str());
      if (lines.back() != plain_message && !lines.back().empty()) printf("%s\n", lines.back().c_str());
      plain_second = second;
      plain_message = lines.back();
      fflush(stdout);
      return;
    }
    if (redraw_whole) drawn = 0, redraw_whole = 0;
    size_t width = (size_t)terminal_columns();
    std::string out;
    if (drawn > 0) out += "\r\x1b[" + std::to_string(drawn) + "A";
    int rows = 0;
    for (const std::string &l : lines) {
      out += l + "\x1b[K\n";
      rows += l.empty() ? 1 : (int)((l.size() + width - 1) / width);
    }
    out += "\x1b[J";  // and whatever a longer block before left below
    fputs(out.c_str(), stdout);
    fflush(stdout);
    drawn = rows;
  }
};

// ---- The file being played ---------------------------------------------------------

struct file_stamp {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime = {0, 0};
  bool operator==(const file_stamp &o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
           mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
  }
  bool operator!=(const file_stamp &o) const { return !(*this == o); }
};

static file_stamp stamp_of(const char *path) {
  file_stamp f;
  struct stat st;
  if (stat(path, &st) != 0) return f;
  f.exists = true;
  f.dev = st.st_dev;
  f.ino = st.st_ino;
  f.size = st.st_size;
  f.mtime = st.st_mtim;
  return f;
}

static std::string clock_now() {
  char buf[16];
  time_t now = time(nullptr);
  strftime(buf, sizeof buf, "%H:%M:%S", localtime(&now));
  return buf;
}

// ---- Playing -------------------------------------------------------------------------

static player the_player;

static void feed_audio(void *, Uint8 *stream, int len) {
  player_fill(the_player, (int16_t *)stream, len / 4);
}

static player_status locked_status() {
  SDL_LockAudio();
  player_status s = status_of(the_player);
  SDL_UnlockAudio();
  return s;
}

// Loads the file again and lets the new tune take over where the old one
// is. Returns the message for the status block.
static std::string reload(const char *path) {
  std::vector<uint8_t> image;
  std::string err;
  std::vector<std::string> warnings;
  if (!read_module_image(path, image, err, &warnings)) return err + " (still playing the last version)";
  qbl_tune *fresh = load_module_image(image, 44100, 4, err);
  if (!fresh) return std::string(path) + ": " + err + " (still playing the last version)";
  SDL_LockAudio();
  song_place at = place_of(the_player.tune);
  int tempo = the_player.tune->tempo;
  SDL_UnlockAudio();
  // The long part runs while the old tune keeps playing.
  seek_tune(fresh, nearest_place(fresh, at), tempo);
  SDL_LockAudio();
  qbl_tune *old = player_swap(the_player, fresh);
  song_place now = place_of(fresh);
  SDL_UnlockAudio();
  qbl_FreeTune(old);
  std::string said = "reloaded at " + clock_now() + ", going on at position " +
                     std::to_string(now.position) + " row " + std::to_string(now.row);
  if (!warnings.empty()) {
    said += "; " + std::to_string(warnings.size()) + " warning(s), the first: " + warnings[0];
  }
  return said;
}

static bool parse_range(const char *s, long &a, long &b) {
  const char *dash = s ? strchr(s, '-') : nullptr;
  if (!dash) return false;
  std::string first(s, (size_t)(dash - s));
  return cli_int(first.c_str(), 0, 999, a) && cli_int(dash + 1, 0, 999, b) && a <= b;
}

static int fail(const std::string &what) {
  restore_all();
  fprintf(stderr, "%s: %s\n", prog, cli_escaped(what).c_str());
  return 1;
}

int main(int argc, char **argv) {
  cli_check_stdout_at_exit("qblplay");
  long start = -1, loop_a = -1, loop_b = -1;
  static const struct option longopts[] = {
      {"position", required_argument, nullptr, 'p'},
      {"loop", required_argument, nullptr, 'L'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {"raw", no_argument, nullptr, 'R'},
      {nullptr, 0, nullptr, 0},
  };
  opterr = 0;
  int c;
  while ((c = getopt_long(argc, argv, ":p:L:hV", longopts, nullptr)) != -1) {
    switch (c) {
      case 'p':
        if (!cli_int(optarg, 0, 999, start)) cli_usage_error(prog, "--position wants a position 0..999: %s", optarg);
        break;
      case 'L':
        if (!parse_range(optarg, loop_a, loop_b))
          cli_usage_error(prog, "--loop wants two positions A-B with A <= B, such as 2-5: %s", optarg);
        break;
      case 'R':
        the_player.raw = true;
        break;
      case 'h':
        fputs(usage, stdout);
        return 0;
      case 'V':
        cli_print_version(prog);
        return 0;
      default:
        cli_bad_option(prog, c, argv);
    }
  }
  if (optind >= argc) cli_usage_error(prog, "no module or score given");
  if (optind + 1 < argc) cli_usage_error(prog, "more than one file given: %s", argv[optind + 1]);
  const char *path = argv[optind];

  qbl_InitReplayer();
  file_stamp loaded_stamp = stamp_of(path);
  std::string err;
  std::vector<uint8_t> image;
  std::vector<std::string> warnings;
  if (!read_module_image(path, image, err, &warnings)) return fail(err);
  // Before the live block starts, so they stay readable above it.
  for (const std::string &w : warnings) fprintf(stderr, "%s\n", cli_escaped(w).c_str());
  qbl_tune *t = load_module_image(image, 44100, 4, err);
  if (!t) return fail(std::string(path) + ": " + err);
  if (loop_a >= 0 && loop_b >= t->position_count) {
    int count = t->position_count;
    qbl_FreeTune(t);
    return fail("--loop " + std::to_string(loop_a) + "-" + std::to_string(loop_b) +
                ": the song has positions 0.." + std::to_string(count - 1));
  }
  if (start < 0) start = loop_a >= 0 ? loop_a : 0;
  if (start >= t->position_count) {
    int count = t->position_count;
    qbl_FreeTune(t);
    return fail("position " + std::to_string(start) + " does not exist: the song has positions 0.." +
                std::to_string(count - 1));
  }
  std::string title = cli_escaped(t->name);
  player_start(the_player, t, (int)start);
  if (loop_a >= 0) player_set_loop(the_player, (int)loop_a, (int)loop_b);

  // Only the audio subsystem: SDL then leaves SIGINT and SIGTERM alone, and
  // without its parachute it leaves the other signals alone too.
  block_handled_signals(SIG_BLOCK);
  if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_NOPARACHUTE) != 0) {
    qbl_FreeTune(t);
    return fail(std::string("cannot start the audio: SDL says: ") + SDL_GetError());
  }
  SDL_AudioSpec want = {};
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 2048;
  want.callback = feed_audio;
  if (SDL_OpenAudio(&want, nullptr) != 0) {
    std::string why = SDL_GetError();
    SDL_Quit();
    qbl_FreeTune(t);
    return fail("cannot open the audio device: SDL says: " + why +
                " (SDL_AUDIODRIVER=dummy plays without one)");
  }

  out_tty = isatty(STDOUT_FILENO) != 0;
  if (isatty(STDIN_FILENO)) {
    tcgetattr(STDIN_FILENO, &cooked);
    cooked_flags = fcntl(STDIN_FILENO, F_GETFL);
  }
  atexit(restore_all);
  install_signal_handlers();
  block_handled_signals(SIG_UNBLOCK);
  enter_raw();
  SDL_PauseAudio(0);

  std::string head = std::string("\"") + title + "\"  " + cli_escaped(path) + "  (space: pause, q: quit)";
  std::string message;
  display screen;
  bool paused = false, quit = false;
  file_stamp seen = loaded_stamp;
  int ended_ticks = -1;
  for (long tick = 0; !quit && !quit_signal; tick++) {
    struct pollfd in = {STDIN_FILENO, POLLIN, 0};
    if (nonblocking) {
      poll(&in, 1, tick_ms);
      char keys[16];
      ssize_t n = read(STDIN_FILENO, keys, sizeof keys);
      for (ssize_t i = 0; i < n; i++) {
        if (keys[i] == 'q' || keys[i] == 'Q') quit = true;
        if (keys[i] == ' ') {
          paused = !paused;
          SDL_PauseAudio(paused ? 1 : 0);
        }
      }
    } else {
      SDL_Delay(tick_ms);
    }

    // A save shows as a new size, time or file; reload once it has held
    // still for one look, so a file caught half written is not read.
    if (tick % watch_ticks == 0) {
      file_stamp now = stamp_of(path);
      if (now.exists && now != loaded_stamp && now == seen) {
        loaded_stamp = now;
        message = reload(path);
      }
      seen = now;
    }

    player_status s = locked_status();
    if (s.ended && ended_ticks < 0) ended_ticks = 0;
    // The device still holds the song's last sound when it ends.
    if (ended_ticks >= 0 && ++ended_ticks > 4) quit = true;
    if (tick % redraw_ticks == 0 || quit || quit_signal) {
      std::vector<std::string> lines = status_lines(s, paused);
      lines.insert(lines.begin(), head);
      lines.push_back(message);
      screen.show(lines, s);
    }
  }

  SDL_CloseAudio();
  SDL_Quit();
  restore_all();
  qbl_FreeTune(the_player.tune);
  the_player.tune = nullptr;
  if (quit_signal) {
    signal(quit_signal, SIG_DFL);
    raise(quit_signal);
  }
  return 0;
}
