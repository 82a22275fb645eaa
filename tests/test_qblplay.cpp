// qblplay run in a pseudo-terminal with SDL's dummy audio driver: the live
// block, a save picked up while playing, and the terminal given back on
// every way out.
#include "support/build_dir.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// 4 positions of 8 rows at tempo 3: 96 frames, about 1.9 s.
std::string score(const char *title, const char *second_note) {
  return std::string("title \"") + title + "\"\n" +
         "rows 8\n"
         "channels 4\n"
         "instrument 1 \"beep\"\n"
         "  sustain 100\n"
         "  plist 1\n"
         "   00 +0 tri ... ...\n"
         "track 1\n"
         "   00 C-3 01 F03 ...\n"
         "   04 " + second_note + " 01 ... ...\n"
         "positions\n"
         "  00 1 0 0 0\n"
         "  01 1 0 0 0\n"
         "  02 1 0 0 0\n"
         "  03 1 0 0 0\n";
}

// The text goes to a second name in the same directory, where rename() swaps it in as one step. A
// running qblplay that opens the path meets the old score or the new one, never a partly written
// one.
void write_file(const std::string &path, const std::string &text) {
  std::string part = path + ".new";
  FILE *f = fopen(part.c_str(), "wb");
  fputs(text.c_str(), f);
  fclose(f);
  rename(part.c_str(), path.c_str());  // as editors save: never half a file
}

// qblplay on its own pseudo-terminal, as in a terminal window.
struct pty_run {
  // The test types into and reads from master. It keeps slave open too, so the terminal and its
  // settings outlive the child and line_mode() still works once qblplay has gone. pid is above 0
  // only while there is a child left to reap.
  int master = -1, slave = -1;
  pid_t pid = -1;
  std::string output;
  int status = 0;

  explicit pty_run(const std::vector<std::string> &args) {
    // O_NOCTTY keeps the new terminal from becoming the test runner's own controlling terminal.
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) || unlockpt(master)) return;
    std::string name = ptsname(master);
    slave = open(name.c_str(), O_RDWR | O_NOCTTY);
    pid = fork();
    if (pid == 0) {
      // A new session starts without a controlling terminal, so the plain open() below can take
      // this one. The terminal driver sends the signals of typed keys such as Ctrl-C only within
      // the session it controls.
      setsid();
      struct rlimit no_core = {0, 0};  // the abort case leaves no core file behind
      setrlimit(RLIMIT_CORE, &no_core);
      int tty = open(name.c_str(), O_RDWR);  // becomes the controlling terminal
      dup2(tty, 0), dup2(tty, 1), dup2(tty, 2);
      std::string tool = build_dir() + "/qblplay";
      std::vector<char *> argv{(char *)tool.c_str()};
      for (const std::string &a : args) argv.push_back((char *)a.c_str());
      argv.push_back(nullptr);
      execv(tool.c_str(), argv.data());
      // Reached only when execv() failed. _exit() skips the exit handlers and stdio buffers that
      // fork() copied from the test runner.
      _exit(127);
    }
  }
  ~pty_run() {
    // With WNOHANG, waitpid() returns 0 only while the child still runs. One that has already
    // ended is reaped by this very call, so a failed assertion leaves neither a player nor a
    // zombie behind.
    if (pid > 0 && waitpid(pid, &status, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }

  // Reads output until `text` has appeared after offset `from`, or seconds pass.
  bool wait_for(const std::string &text, double seconds, size_t from = 0) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The search covers everything since `from` on each pass, so a text split between two reads is
    // still found, and one that is already there returns without reading.
    while (output.find(text, from) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end) return false;
      struct pollfd p = {master, POLLIN, 0};
      // The 20 ms limit brings the loop back to its deadline check even when the player prints
      // nothing.
      if (poll(&p, 1, 20) > 0) {
        char buf[4096];
        ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) output.append(buf, (size_t)n);
      }
    }
    return true;
  }
  void type(const char *keys) { ssize_t n = write(master, keys, strlen(keys)); (void)n; }
  // Waits up to seconds for the end; drains the output meanwhile.
  bool ended(double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        // The text is one the player is not expected to print, so the call just collects output
        // for its full time. Here that gathers what was written shortly before the exit, such as
        // the sequence that shows the cursor.
        wait_for("\x01never", 0.1);
        pid = -1;
        return true;
      }
      // This paces the loop and keeps emptying the terminal, since a player blocked on a full
      // terminal buffer could not exit.
      wait_for("\x01never", 0.02);
    }
    return false;
  }
  bool line_mode() {
    // The settings belong to the terminal, not to a descriptor, so a change qblplay makes through
    // its own descriptors shows here.
    struct termios t;
    return tcgetattr(slave, &t) == 0 && (t.c_lflag & ICANON) && (t.c_lflag & ECHO);
  }
};

TEST(Qblplay, GivesTheTerminalBackOnEveryWayOut) {
  temp_dir dir;
  write_file(dir / "tiny.qbs", score("tiny", "E-3"));
  // "-L 0-3" loops the whole song, so those runs end only by the key or signal. "-p 3" plays just
  // the last position, 8 rows of 3 frames or about 0.5 s, and ends by itself.
  struct way_out {
    const char *name;
    std::vector<std::string> args;
    const char *keys;  // typed once the block shows
    int signal;        // or sent
    int exit_status;   // -1: ended by `signal`
  } ways[] = {
      {"q", {"-L", "0-3", dir / "tiny.qbs"}, "q", 0, 0},
      {"song end", {"-p", "3", dir / "tiny.qbs"}, nullptr, 0, 0},
      {"Ctrl-C", {"-L", "0-3", dir / "tiny.qbs"}, "\x03", 0, -1},
      {"SIGTERM", {"-L", "0-3", dir / "tiny.qbs"}, nullptr, SIGTERM, -1},
      {"SIGHUP", {"-L", "0-3", dir / "tiny.qbs"}, nullptr, SIGHUP, -1},
      {"abort", {"-L", "0-3", dir / "tiny.qbs"}, nullptr, SIGABRT, -1},
  };
  for (const way_out &w : ways) {
    pty_run run(w.args);
    ASSERT_GT(run.pid, 0);
    ASSERT_TRUE(run.line_mode());
    ASSERT_TRUE(run.wait_for("playing", 5)) << w.name << "\n" << run.output;
    EXPECT_FALSE(run.line_mode()) << w.name << ": raw input while playing";
    if (w.keys) run.type(w.keys);
    if (w.signal) kill(run.pid, w.signal);
    ASSERT_TRUE(run.ended(5)) << w.name << "\n" << run.output;
    EXPECT_TRUE(run.line_mode()) << w.name << ": line mode and echo are back";
    EXPECT_NE(run.output.rfind("\x1b[?25h"), std::string::npos) << w.name << ": the cursor is back";
    if (w.exit_status >= 0) {
      EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == w.exit_status) << w.name;
    } else {
      // Ctrl-C has no signal in its row, hence SIGINT. WIFSIGNALED asks that the process really
      // died of the signal: tidying up and then calling exit() would fail here.
      int sig = w.signal ? w.signal : SIGINT;
      EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == sig) << w.name;
    }
  }
}

TEST(Qblplay, PicksUpASaveAndSaysWhatIsWrongWithABrokenOne) {
  temp_dir dir;
  write_file(dir / "tiny.qbs", score("tiny", "E-3"));
  pty_run run({"-L", "0-3", dir / "tiny.qbs"});
  ASSERT_TRUE(run.wait_for("playing", 5)) << run.output;
  ASSERT_TRUE(run.wait_for(" 0 E-3 ", 3)) << "the second note shows\n" << run.output;

  // Searching from this offset keeps text printed before the save from counting as a reaction to
  // it.
  size_t before = run.output.size();
  write_file(dir / "tiny.qbs", score("tiny", "G#4"));
  EXPECT_TRUE(run.wait_for("reloaded at ", 3, before)) << run.output.substr(before);
  EXPECT_TRUE(run.wait_for(" 0 G#4 ", 3, before)) << "the edit is heard\n" << run.output.substr(before);

  before = run.output.size();
  write_file(dir / "tiny.qbs", score("tiny", "X-9"));
  EXPECT_TRUE(run.wait_for("tiny.qbs:10: ", 3, before)) << run.output.substr(before);
  EXPECT_TRUE(run.wait_for("(still playing the last version)", 1, before));
  EXPECT_TRUE(run.wait_for(" 0 G#4 ", 3, before));
  run.type("q");
  EXPECT_TRUE(run.ended(5));
}

TEST(Qblplay, RefusesWhatItCannotPlay) {
  temp_dir dir;
  write_file(dir / "tiny.qbs", score("tiny", "E-3"));
  // Status 1 means the file or the place in it is wrong, 2 that the command line is. x.qbs does
  // not exist, so a 2 there also shows that the options are judged before the file is opened.
  struct refusal {
    std::string args;
    int status;
    const char *says;
  } cases[] = {
      {"'" + (dir / "none.qbs") + "'", 1, "none.qbs: No such file"},
      {"-p 4 '" + (dir / "tiny.qbs") + "'", 1, "position 4 does not exist"},
      {"-L 2-4 '" + (dir / "tiny.qbs") + "'", 1, "positions 0..3"},
      {"-L 3-2 x.qbs", 2, "--loop"},
      {"-L 3 x.qbs", 2, "--loop"},
      {"-p -1 x.qbs", 2, "--position"},
      {"--bogus x.qbs", 2, "--bogus"},
      {"-p", 2, "'-p' needs a value"},
      {"", 2, "no module or score"},
      {"a.qbs b.qbs", 2, "more than one"},
  };
  for (const refusal &c : cases) {
    std::string cmd = build_dir() + "/qblplay " + c.args + " 2>&1 </dev/null";
    FILE *p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int st = pclose(p);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == c.status) << c.args << "\n" << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << c.args << "\n" << out;
  }
}

}  // namespace
