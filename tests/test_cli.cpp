// The tools' shared command-line and file helpers: strict numbers, the
// output writer that never clobbers or half-writes, the bounded reader, and
// qblscore's handling of its files.
#include "tools/lib/atomic_file.h"
#include "tools/lib/cli.h"
#include "tools/lib/frame_image.h"
#include "tools/lib/read_file.h"

#include <gtest/gtest.h>

#include "support/build_dir.h"
#include "support/temp_dir.h"
#include "support/devices.h"

#include <SDL/SDL.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// The range is -3 to 8, so 9 and -4 fall one step outside it. The text must be a number from first
// to last character: a space, a fraction, an exponent or a hex prefix refuses it, while a leading
// plus is accepted. Twenty nines do not fit a 64-bit long.
TEST(Cli, IntegersAreWholeDecimalAndInRange) {
  struct int_case {
    const char *text;
    bool ok;
    long want;
  } cases[] = {
      {"0", true, 0},        {"8", true, 8},        {"-3", true, -3},  {"+5", true, 5},
      {"9", false, 0},       {"-4", false, 0},      {"", false, 0},    {" 1", false, 0},
      {"1 ", false, 0},      {"abc", false, 0},     {"3x", false, 0},  {"0x10", false, 0},
      {"1.0", false, 0},     {"1e3", false, 0},     {"-", false, 0},   {"99999999999999999999", false, 0},
  };
  for (const int_case &c : cases) {
    // The start value lies outside the accepted range, so any write made on a refusal shows.
    long v = 12345;
    EXPECT_EQ(cli_int(c.text, -3, 8, v), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(v, c.ok ? c.want : 12345) << '"' << c.text << "\": untouched when refused";
  }
  // This value does not fit a 32-bit int, so it would come back changed if it passed through one
  // on the way.
  long v;
  EXPECT_TRUE(cli_int("4294967295", 0, 4294967295L, v));
  EXPECT_EQ(v, 4294967295L);
}

// The range is -1 to 100 with both ends included, as "-1" and "1e2" show. The C library's strtod
// would take inf, nan and hex floats, so the refusals here ask for more than a plain call to it.
// "1e400" is too large for a double.
TEST(Cli, NumbersAreFiniteDecimalAndInRange) {
  struct number_case {
    const char *text;
    bool ok;
    double want;
  } cases[] = {
      {"2.5", true, 2.5},   {"10", true, 10},     {".5", true, 0.5},  {"5.", true, 5},
      {"1e2", true, 100},   {"-1", true, -1},     {"0", true, 0},
      {"inf", false, 0},    {"-inf", false, 0},   {"nan", false, 0},  {"infinity", false, 0},
      {"1e400", false, 0},  {"0x1p3", false, 0},  {"", false, 0},     {".", false, 0},
      {"1e", false, 0},     {"2.5s", false, 0},   {" 1", false, 0},   {"101", false, 0},
      {"-1.5", false, 0},
  };
  for (const number_case &c : cases) {
    double v = 777;
    EXPECT_EQ(cli_number(c.text, -1, 100, v), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(v, c.ok ? c.want : 777) << '"' << c.text << '"';
  }
}

// Widths run from 256 to 8192 and heights from 192 to 8192, so 8193x480 and 640x191 each miss by
// one. Signs are refused even where the number would be in range, as in 640x+480.
TEST(Cli, SizesAreTwoBoundedWholeNumbers) {
  struct size_case {
    const char *text;
    bool ok;
    int w, h;
  } cases[] = {
      {"640x480", true, 640, 480},  {"256x192", true, 256, 192},  {"8192x8192", true, 8192, 8192},
      {"640x480junk", false, 0, 0}, {"640x", false, 0, 0},        {"x480", false, 0, 0},
      {"640*480", false, 0, 0},     {"-640x480", false, 0, 0},    {"640x-480", false, 0, 0},
      {"640x+480", false, 0, 0},    {"8193x480", false, 0, 0},    {"640x191", false, 0, 0},
      {"1518500250x1518500250", false, 0, 0},                     {"99999999999x9", false, 0, 0},
      {"640x480x2", false, 0, 0},   {"", false, 0, 0},
  };
  for (const size_case &c : cases) {
    int w = -1, h = -1;
    EXPECT_EQ(cli_size(c.text, 256, 8192, 192, 8192, w, h), c.ok) << c.text;
    // The outputs are compared on success alone; unlike the number parsers, nothing is asked of
    // them after a refusal.
    if (c.ok) {
      EXPECT_TRUE(w == c.w && h == c.h) << c.text << " gave " << w << "x" << h;
    }
  }
}

// ---- Output files --------------------------------------------------------------

std::string contents(const std::string &path) {
  // A function that returns a value cannot use ASSERT, so an unreadable file is recorded as a
  // failure and the test goes on.
  std::string s;
  EXPECT_TRUE(read_input_file(path, s)) << path;
  return s;
}

// Writes through stdio and not through the writer under test, so a full_disk in force does not
// affect the files a test prepares.
void put(const std::string &path, const std::string &text) {
  FILE *f = fopen(path.c_str(), "wb");
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

// A disk that fills up after `room` more bytes.
long room = 0;
// Behaves like write on a nearly full disk: first a short count, then ENOSPC. With room 5 and 11
// bytes to write, the first call stores 5 and returns 5, and a call for the remaining 6 fails. The
// count is a global because the hook receives only the arguments of write.
ssize_t filling_write(int fd, const void *data, size_t n) {
  if (room <= 0) {
    errno = ENOSPC;
    return -1;
  }
  size_t k = n < (size_t)room ? n : (size_t)room;
  room -= (long)k;
  return write(fd, data, k);
}

// The hook is shared by the whole process, so the destructor puts the real write back even when an
// ASSERT leaves the test early.
struct full_disk {
  explicit full_disk(long bytes) {
    room = bytes;
    out_write_hook = filling_write;
  }
  ~full_disk() { out_write_hook = write; }
};

TEST(AtomicFile, ReplacesAFileOnlyWhenTheNewOneIsComplete) {
  temp_dir dir;
  put(dir / "a.cpp", "old source\n");
  // This differs from the usual 0644 of a new file, so a mode that was not carried over would
  // show.
  chmod((dir / "a.cpp").c_str(), 0640);
  out_file f;
  ASSERT_TRUE(out_open(f, dir / "a.cpp")) << f.error;
  // The text goes out in two parts so that the old file can be looked at while the new one is half
  // written.
  ASSERT_TRUE(out_write(f, "new ", 4));
  EXPECT_EQ(contents(dir / "a.cpp"), "old source\n") << "untouched while writing";
  ASSERT_TRUE(out_write(f, "source\n", 7));
  ASSERT_TRUE(out_commit(f)) << f.error;
  EXPECT_EQ(contents(dir / "a.cpp"), "new source\n");
  struct stat st;
  ASSERT_EQ(stat((dir / "a.cpp").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "the mode is kept";
  // The exact listing also proves that no temporary file is left after the commit.
  EXPECT_EQ(dir.names(), std::vector<std::string>{"a.cpp"});

  // A new file gets the mode the umask allows.
  mode_t mask = umask(022);
  ASSERT_TRUE(write_whole_file(dir / "b", "x", 1));
  // The umask belongs to the process, so it is put back before anything else creates files.
  umask(mask);
  ASSERT_EQ(stat((dir / "b").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// Checks both promises after a failed write: the old bytes are still there, and the folder holds
// no leftover. The text is 11 bytes, so a room of 10 fails on the very last one.
TEST(AtomicFile, AFullDiskLeavesTheOldFileAndNothingElse) {
  // Where the disk fills: at once, inside the text, and on the last byte.
  for (long bytes : {0L, 5L, 10L}) {
    temp_dir dir;
    put(dir / "tune_images.cpp", "the committed images\n");
    std::string error;
    {
      full_disk disk(bytes);
      EXPECT_FALSE(write_whole_file(dir / "tune_images.cpp", "eleven byte", 11, &error)) << bytes;
    }
    // The message must carry the system's own text for ENOSPC, so the reason has to survive the
    // cleanup that follows the failure.
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    EXPECT_EQ(contents(dir / "tune_images.cpp"), "the committed images\n") << bytes;
    EXPECT_EQ(dir.names(), std::vector<std::string>{"tune_images.cpp"}) << bytes;
  }

  // A new file on a full disk is not created at all.
  temp_dir dir;
  // Declared after dir, so it is destroyed first and the real write is back before the folder is
  // removed.
  full_disk disk(3);
  EXPECT_FALSE(write_whole_file(dir / "new.txt", "too long", 8));
  EXPECT_TRUE(dir.names().empty());
}

// The same surface is saved twice over an old file, first with too little room and then with
// enough, so the failure can be put down to the disk and not to the image.
TEST(AtomicFile, FramesAreWrittenWholeOrNotAtAll) {
  temp_dir dir;
  SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, 32, 24, 16, 0xF800, 0x07E0, 0x001F, 0);
  ASSERT_TRUE(s);
  put(dir / "frame.bmp", "old");
  {
    full_disk disk(1000);  // the BMP is 2 358 bytes
    EXPECT_EQ(frame_image_save(s, (dir / "frame.bmp").c_str()), 0);
  }
  EXPECT_EQ(contents(dir / "frame.bmp"), "old");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"frame.bmp"});
  EXPECT_EQ(frame_image_save(s, (dir / "frame.bmp").c_str()), 1);
  // A BMP starts with 54 bytes of headers. Saved at 3 bytes a pixel, a row is 32 * 3 = 96 bytes,
  // already a multiple of 4 and so without padding; 24 rows make 2304, and 2358 in all.
  EXPECT_EQ(contents(dir / "frame.bmp").size(), 54u + 32 * 3 * 24);
  SDL_FreeSurface(s);
}

TEST(AtomicFile, SymlinksAreWrittenThroughAndStayLinks) {
  temp_dir dir;
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0700), 0);
  put(dir / "sub/real", "old");
  // A relative link resolves from the link's own directory; a chain too.
  ASSERT_EQ(symlink("sub/real", (dir / "one").c_str()), 0);
  // Writing to "two" has to pass through "one" to reach sub/real, while "dangling" names a file
  // that does not exist yet and must be created at the far end.
  ASSERT_EQ(symlink("one", (dir / "two").c_str()), 0);
  ASSERT_EQ(symlink("sub/new", (dir / "dangling").c_str()), 0);
  ASSERT_TRUE(write_whole_file(dir / "two", "via two", 7));
  ASSERT_TRUE(write_whole_file(dir / "dangling", "created", 7));
  EXPECT_EQ(contents(dir / "sub/real"), "via two");
  EXPECT_EQ(contents(dir / "sub/new"), "created");
  for (const char *link : {"one", "two", "dangling"}) {
    struct stat st;
    // Here lstat is needed, since stat would follow the link and report on its target.
    ASSERT_EQ(lstat((dir / link).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
  }
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"dangling", "one", "sub", "two"}));

  // A link to itself can never be resolved, so the writer must give up with the system's ELOOP
  // message and not go round forever.
  ASSERT_EQ(symlink("loop", (dir / "loop").c_str()), 0);
  std::string error;
  EXPECT_FALSE(write_whole_file(dir / "loop", "x", 1, &error));
  EXPECT_NE(error.find("Too many levels"), std::string::npos) << error;
}

// Replacing by rename would turn a device or a pipe into a regular file, so these have to be
// opened and written directly. The file types are checked again afterwards for that reason.
TEST(AtomicFile, DevicesAndFifosAreWrittenInPlace) {
  temp_dir dir;
  const std::string null_dev = test_dev_null(dir.path), full_dev = test_dev_full(dir.path);
  std::string error;
  EXPECT_TRUE(write_whole_file(null_dev, "x", 1, &error)) << error;
  EXPECT_FALSE(write_whole_file(full_dev, "x", 1, &error));
  EXPECT_NE(error.find("cannot write " + full_dev + ": No space left"), std::string::npos) << error;
  for (const std::string &dev : {null_dev, full_dev}) {
    struct stat st;
    ASSERT_EQ(stat(dev.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << dev << " must stay a device";
  }

  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::string got;
  // Opening a FIFO blocks until the other end is opened too, so the reader needs a thread of its
  // own. Its loop ends when read returns 0, once the writer has closed.
  std::thread reader([&] {
    int fd = open((dir / "fifo").c_str(), O_RDONLY);
    char buf[64];
    for (ssize_t n; fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0;) got.append(buf, (size_t)n);
    if (fd >= 0) close(fd);
  });
  // An ASSERT here could return before the join, and destroying a thread that is still joinable
  // ends the whole program.
  EXPECT_TRUE(write_whole_file(dir / "fifo", "through the pipe", 16));
  reader.join();
  EXPECT_EQ(got, "through the pipe");
  struct stat st;
  ASSERT_EQ(lstat((dir / "fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  EXPECT_FALSE(write_whole_file(dir.path, "x", 1, &error)) << "a directory";
  EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
}

// A signal halfway through two outputs ends the program by that signal and
// leaves neither temporary file, nor any change to the old file.
TEST(AtomicFile, ASignalRemovesTheTemporaryFiles) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    temp_dir dir;
    put(dir / "old.wav", "old");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child holds two outputs open at once, one over an existing file and one new, so the
    // signal must clean up more than a single temporary file.
    if (child == 0) {
      out_file a, b;
      bool ok = out_open(a, dir / "old.wav") && out_write(a, "new", 3) &&
                out_open(b, dir / "new.wav") && out_write(b, "new", 3);
      if (ok) raise(sig);
      // Reached if a step failed or the signal did not end the process; the plain exit then fails
      // the parent's WIFSIGNALED check. Using _exit also keeps the child from running the
      // destructor that would delete the parent's folder.
      _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << strsignal(sig) << ": status " << status;
    EXPECT_EQ(dir.names(), std::vector<std::string>{"old.wav"}) << strsignal(sig);
    EXPECT_EQ(contents(dir / "old.wav"), "old");
  }
}

// Runs f in a child process as another user than the test's when the test
// runs as root (so folder permissions count); returns f's exit status.
template <class F>
int as_someone_else(F f) {
  pid_t child = fork();
  if (child == 0) {
    // The group has to change first, because a process that has given up root may no longer set
    // it. Status 99 tells a failed switch apart from f's own result.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
    _exit(f());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A writable file whose folder takes no new file is written in place, and
// the writer says it was not atomic.
TEST(AtomicFile, AWritableFileInALockedFolderIsWrittenInPlace) {
  temp_dir dir;
  // The folder comes from mkdtemp with mode 0700, and the other user could not even pass through
  // it.
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "locked").c_str(), 0755), 0);
  put(dir / "locked/song.wav", "old");
  ASSERT_EQ(chmod((dir / "locked/song.wav").c_str(), 0666), 0);
  // Without write permission on the folder no temporary file can be created beside the song,
  // though the song itself stays writable. This comes after put, which had to create the file.
  ASSERT_EQ(chmod((dir / "locked").c_str(), 0555), 0);
  // The capture redirects the descriptor itself, so what the forked child prints is caught as
  // well.
  testing::internal::CaptureStderr();
  int status = as_someone_else([&] {
    std::string error;
    if (!write_whole_file(dir / "locked/song.wav", "new!", 4, &error)) {
      fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    return 0;
  });
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0) << err;
  EXPECT_EQ(contents(dir / "locked/song.wav"), "new!");
  EXPECT_NE(err.find("written in place, not atomically"), std::string::npos) << err;
  // One newline means the notice is a single line and nothing else was printed.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  // Write permission is needed again for temp_dir to delete the song when the test does not run as
  // root.
  chmod((dir / "locked").c_str(), 0755);
}

// As root: replacing another user's set-user-ID program makes a file of
// root's own, which must not keep the bit; a file of root's keeps it.
TEST(AtomicFile, SetIdBitsGoWhenTheOwnerChanges) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to own a file of another user";
  temp_dir dir;
  put(dir / "theirs", "old");
  put(dir / "mine", "old");
  // The owner is changed before the mode, since on Linux a chown clears the set-ID bits of an
  // executable.
  ASSERT_EQ(chown((dir / "theirs").c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod((dir / "theirs").c_str(), 06755), 0);
  ASSERT_EQ(chmod((dir / "mine").c_str(), 06755), 0);
  ASSERT_TRUE(write_whole_file(dir / "theirs", "new", 3));
  ASSERT_TRUE(write_whole_file(dir / "mine", "new", 3));
  struct stat theirs, mine;
  ASSERT_EQ(stat((dir / "theirs").c_str(), &theirs), 0);
  ASSERT_EQ(stat((dir / "mine").c_str(), &mine), 0);
  // The mask 07777 takes in the set-ID bits: 06755 is set-user-ID and set-group-ID on top of 0755,
  // and for the file that changed hands just 0755 may remain.
  EXPECT_EQ(theirs.st_mode & 07777, 0755u);
  EXPECT_EQ(mine.st_mode & 07777, 06755u);
}

// A link someone else planted in a shared sticky folder (/tmp) is not
// followed: it could point a privileged writer at any file. A link of the
// writer's own there, or one in a private folder, is.
TEST(AtomicFile, PlantedLinksInASharedFolderAreNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to own a link of another user";
  temp_dir dir;
  ASSERT_EQ(mkdir((dir / "shared").c_str(), 0777), 0);
  // The mode given to mkdir is cut down by the umask, so chmod sets the sticky, world-writable
  // mode exactly.
  ASSERT_EQ(chmod((dir / "shared").c_str(), 01777), 0);
  ASSERT_EQ(mkdir((dir / "private").c_str(), 0700), 0);
  put(dir / "private/precious", "precious");
  for (const char *link : {"shared/planted", "shared/own"})
    ASSERT_EQ(symlink((dir / "private/precious").c_str(), (dir / link).c_str()), 0);
  // This link stands for a folder, so the foreign link sits in the middle of a path and not at its
  // end.
  ASSERT_EQ(symlink((dir / "private").c_str(), (dir / "shared/folder").c_str()), 0);
  // Plain chown would follow the links and give away the private file and folder; lchown changes
  // the links themselves. "shared/own" is left out and stays root's.
  for (const char *link : {"shared/planted", "shared/folder"})
    ASSERT_EQ(lchown((dir / link).c_str(), 65534, 65534), 0);

  for (const char *path : {"shared/planted", "shared/folder/precious"}) {
    std::string error;
    EXPECT_FALSE(write_whole_file(dir / path, "owned", 5, &error)) << path;
    // The slash binds tighter than the plus, so the full path is joined first and the message is
    // built around it.
    EXPECT_NE(error.find("cannot write " + dir / path + ": Permission denied"), std::string::npos)
        << error;
  }
  EXPECT_EQ(contents(dir / "private/precious"), "precious");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"private", "shared"}));
  std::string error;

  EXPECT_TRUE(write_whole_file(dir / "shared/own", "mine", 4, &error)) << error;
  EXPECT_EQ(contents(dir / "private/precious"), "mine");
}

// Identity goes by the file and not by its name or text: another spelling of the path, a hard link
// and a symbolic link all match. A missing file matches nothing, and two dashes do not count as
// one file.
TEST(AtomicFile, SameFileIsTheSameInode) {
  temp_dir dir;
  put(dir / "s.qbs", "score");
  ASSERT_EQ(link((dir / "s.qbs").c_str(), (dir / "hard").c_str()), 0);
  ASSERT_EQ(symlink("s.qbs", (dir / "soft").c_str()), 0);
  put(dir / "other", "score");
  EXPECT_TRUE(same_file(dir / "s.qbs", dir.path + "/./s.qbs"));
  EXPECT_TRUE(same_file(dir / "s.qbs", dir / "hard"));
  EXPECT_TRUE(same_file(dir / "soft", dir / "s.qbs"));
  EXPECT_FALSE(same_file(dir / "s.qbs", dir / "other")) << "equal text is not the same file";
  EXPECT_FALSE(same_file(dir / "s.qbs", dir / "none"));
  EXPECT_FALSE(same_file("-", "-"));
}

// ---- Input files ---------------------------------------------------------------

TEST(ReadInputFile, RefusesWhatIsNotASmallRegularFile) {
  temp_dir dir;
  put(dir / "ok", "abc");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  // 17 MiB without writing them: a sparse file.
  int fd = open((dir / "big").c_str(), O_WRONLY | O_CREAT, 0600);
  // 17 << 20 is 17825792 bytes, one MiB over the limit of 16777216.
  ASSERT_EQ(ftruncate(fd, 17 << 20), 0);
  close(fd);
  struct read_case {
    std::string path;
    const char *says;
  } cases[] = {
      {"/dev/zero", "/dev/zero: not a regular file"},
      {dir / "fifo", "fifo: not a regular file"},  // and no wait for a writer
      {dir.path, "not a regular file"},
      {dir / "big", "big: larger than 16 MiB"},
      {dir / "none", "none: No such file or directory"},
  };
  for (const read_case &c : cases) {
    std::string out, error;
    EXPECT_FALSE(read_input_file(c.path, out, &error)) << c.path;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    // A refusal must not hand back part of the data, which matters for /dev/zero and the big file,
    // where there is something to read.
    EXPECT_TRUE(out.empty()) << c.path;
  }
  std::string out;
  EXPECT_TRUE(read_input_file(dir / "ok", out));
  EXPECT_EQ(out, "abc");
  // The last argument replaces the default bound; the file has 3 bytes and just 2 are allowed.
  EXPECT_FALSE(read_input_file(dir / "ok", out, nullptr, 2)) << "over a smaller bound";
}

// ---- qblscore's files ------------------------------------------------------------

struct run_result {
  // The exit status, or -1 when the program did not exit normally, for instance because a signal
  // ended it.
  int status;
  std::string output;
};

// The command goes through the shell, so callers put quotes round their paths. Standard error is
// merged into the output, which lets one string show both results and messages.
run_result qblscore(const std::string &args) {
  std::string cmd = build_dir() + "/qblscore " + args + " 2>&1";
  run_result r{-1, ""};
  FILE *p = popen(cmd.c_str(), "r");
  char buf[512];
  // The pipe is read to its end before pclose, which waits for the program; a program blocked on a
  // full pipe would otherwise not finish.
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.output.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// -q leaves only errors: a score's warnings go to standard error without it.
TEST(Qblscore, QuietPrintsNoWarnings) {
  temp_dir dir;
  // Position 0 plays track 1 with +3, and that position is what the warning names. The score still
  // compiles, so both runs must exit with 0.
  put(dir / "w.qbs", "channels 4\ninstrument 1 \"x\"\n  plist 1\n    00 +0 sqr ... ...\n"
                     "track 1\n 00 A-5 01\npositions\n 00 1+3 0 0 0\n");
  const std::string out = " -o '" + (dir / "w.qbl") + "'";
  run_result loud = qblscore("'" + (dir / "w.qbs") + "'" + out);
  EXPECT_EQ(loud.status, 0);
  EXPECT_NE(loud.output.find("warning: position 0"), std::string::npos) << loud.output;
  run_result quiet = qblscore("-q '" + (dir / "w.qbs") + "'" + out);
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.output, "");
}

TEST(Qblscore, NeverOverwritesItsInputOrReadsUnbounded) {
  temp_dir dir;
  const std::string score = "assets/tunes/8-brigade.qbs";  // tests run from the source root
  std::string text = contents(score);
  put(dir / "s.qbs", text);
  ASSERT_EQ(qblscore("-q '" + (dir / "s.qbs") + "' -o '" + (dir / "s.qbl") + "'").status, 0);
  std::string image = contents(dir / "s.qbl");
  temp_dir devices;  // apart, so that dir holds only what qblscore may write
  const std::string full_dev = test_dev_full(devices.path);
  // Two kinds of failure are told apart by status: 1 when a file cannot be used, 2 when the
  // command line itself is wrong.
  struct bad_case {
    std::string args;
    int status;
    const char *says;
  } cases[] = {
      {"'" + (dir / "s.qbs") + "' -o '" + (dir / "s.qbs") + "'", 1, "is the input itself"},
      {"'" + (dir / "s.qbs") + "' -o '" + dir.path + "/./s.qbs'", 1, "is the input itself"},
      {"--dump '" + (dir / "s.qbl") + "' -o '" + (dir / "s.qbl") + "'", 1, "is the input itself"},
      {"/dev/zero", 1, "qblscore: /dev/zero: not a regular file"},
      {"--dump /dev/zero", 1, "qblscore: /dev/zero: not a regular file"},
      {"'" + (dir / "s.qbs") + "' -o " + full_dev, 1, "No space left on device"},
      {"--dump --generate", 2, "not both"},
      {"--generate -o x", 2, "not -o"},
      {"a b", 2, "more than one input"},
      {"", 2, "no score given"},
      {"-o", 2, "option '-o' needs a value"},
      {"--frobnicate", 2, "unknown option '--frobnicate'"},
  };
  for (const bad_case &c : cases) {
    run_result r = qblscore(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
  }
  // Checked once after the whole list, so a single case that touched the score or the module would
  // show here.
  EXPECT_EQ(contents(dir / "s.qbs"), text);
  EXPECT_EQ(contents(dir / "s.qbl"), image);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"s.qbl", "s.qbs"}));

  // A raw NUL inside a name would compile, and the dump would shift every
  // later name by one: it is refused with its line.
  std::string nul = text;
  size_t at = nul.find("instrument 1 \"");
  ASSERT_NE(at, std::string::npos);
  // The quote ends 14 characters after the start of the match, so the bytes land at the front of
  // the name. The length 3 is passed because a string built from the literal alone would stop at
  // the NUL.
  nul.insert(at + 14, std::string("a\0b", 3));
  put(dir / "nul.qbs", nul);
  run_result bad = qblscore("-q '" + (dir / "nul.qbs") + "' -o '" + (dir / "nul.qbl") + "'");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.output.find("nul.qbs:"), std::string::npos) << bad.output;
  EXPECT_NE(bad.output.find("raw control byte 0x00"), std::string::npos) << bad.output;
  // The read must fail because a refused score leaves no output file behind.
  EXPECT_FALSE(read_input_file(dir / "nul.qbl", image));
  std::remove((dir / "nul.qbs").c_str());

  // Standard output takes a module or a score.
  run_result r = qblscore("--dump '" + (dir / "s.qbl") + "' -o -");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("title"), std::string::npos);
}

}  // namespace
