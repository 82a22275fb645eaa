#include "tools/lib/atomic_file.h"

#include "tools/lib/cli.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

ssize_t (*out_write_hook)(int fd, const void *data, size_t n) = write;

static bool fail(out_file &f, const std::string &what) {
  f.error = what + ": " + strerror(errno);
  return false;
}

static std::string dir_of(const std::string &path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symlinks from path to the name that is not a link (it may not
// exist yet: a dangling link is written through, creating its target).
// Relative link contents are relative to the link's own directory.
// A link is followed as the kernel's protected-symlinks rule would: not
// when it sits in a sticky world-writable folder (/tmp) and belongs to
// neither the writer nor the folder's owner, since anyone may have planted
// it there to point a privileged writer at a file of their choosing.
static bool may_follow(const std::string &link) {
  struct stat l, d;
  if (lstat(link.c_str(), &l) != 0 || stat(dir_of(link).c_str(), &d) != 0) return false;
  bool shared = (d.st_mode & S_ISVTX) && (d.st_mode & S_IWOTH);
  return !shared || l.st_uid == geteuid() || l.st_uid == d.st_uid;
}

// The same for the folders along path: the kernel follows a link there
// by itself when it creates and renames, so one planted as a folder
// ("/tmp/x -> /etc") is refused before.
static bool folders_may_be_followed(const std::string &path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    std::string folder = path.substr(0, slash);
    struct stat st;
    if (lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && !may_follow(folder)) return false;
  }
  return true;
}

static bool resolve_links(const std::string &path, std::string &out) {
  std::string p = path;
  for (int hops = 0; hops < 40; hops++) {
    if (!folders_may_be_followed(p)) {
      errno = EACCES;
      return false;
    }
    char buf[PATH_MAX];
    ssize_t n = readlink(p.c_str(), buf, sizeof buf - 1);
    if (n < 0) {
      if (errno != EINVAL && errno != ENOENT) return false;
      out = p;  // not a link, or not there
      return true;
    }
    if (!may_follow(p)) {
      errno = EACCES;
      return false;
    }
    std::string link(buf, (size_t)n);
    p = link[0] == '/' ? link : dir_of(p) + "/" + link;
  }
  errno = ELOOP;
  return false;
}

// ---- Temporary files removed on a signal
//
// Interrupting a tool (Ctrl-C, a kill, a closed terminal) must not leave a
// hidden temporary file behind. The temporary names live in a fixed table
// the handler can read without allocating; the handler removes them, then
// lets the signal end the program as it would have (the exit status says
// which signal). A slot's name is complete before its flag is set, and the
// flag is cleared before the name is reused.
constexpr int max_pending = 32;  // more outputs than any tool has open at once
static char pending_name[max_pending][PATH_MAX];
static volatile sig_atomic_t pending_used[max_pending];
static const int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP};

static void remove_pending_and_die(int sig) {
  for (int i = 0; i < max_pending; i++)
    if (pending_used[i]) unlink(pending_name[i]);
  // SA_RESETHAND put the default action back and SA_NODEFER left the
  // signal unblocked: raising it again ends the program now.
  raise(sig);
}

// Installed once, and only over the default action: a signal the caller
// ignores (nohup) stays ignored, and a handler of the program's own stays.
static void install_cleanup_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int sig : cleanup_signals) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction sa = {};
    sa.sa_handler = remove_pending_and_die;
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
}

static void note_pending(const std::string &tmp) {
  if (tmp.size() >= PATH_MAX) return;
  for (int i = 0; i < max_pending; i++) {
    if (pending_used[i]) continue;
    memcpy(pending_name[i], tmp.c_str(), tmp.size() + 1);
    pending_used[i] = 1;
    return;
  }
}

// Called once the temporary name is gone (renamed or removed).
static void forget_pending(const std::string &tmp) {
  for (int i = 0; i < max_pending; i++)
    if (pending_used[i] && tmp == pending_name[i]) pending_used[i] = 0;
}

// The folder takes no temporary file but the file itself is writable: it
// is written in place, which cannot be atomic (a failure leaves it cut
// short), and the writer says so.
static bool open_in_place(out_file &f) {
  f.fd = open(f.target.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (f.fd < 0) return fail(f, "cannot write " + f.path);
  f.in_place = true;
  cli_error("note: %s is written in place, not atomically: its folder is not writable",
            f.path.c_str());
  return true;
}

bool out_open(out_file &f, const std::string &path) {
  f = out_file();
  f.path = path;
  if (path == "-") {
    f.fd = STDOUT_FILENO;
    f.direct = true;
    return true;
  }
  if (!resolve_links(path, f.target)) return fail(f, "cannot write " + path);
  struct stat st;
  bool exists = stat(f.target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return fail(f, "cannot write " + path);
  }
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or FIFO: replacing it would destroy it, so write into it.
    f.direct = true;
    f.fd = open(f.target.c_str(), O_WRONLY | O_CLOEXEC);
    if (f.fd < 0) return fail(f, "cannot write " + path);
    return true;
  }
  std::string base = f.target.substr(f.target.rfind('/') + 1);
  f.tmp = dir_of(f.target) + "/." + base + ".XXXXXX";
  // The signals wait while the file is made and noted, so that none can
  // come between the two and leave it behind.
  sigset_t cleanup, before;
  sigemptyset(&cleanup);
  for (int sig : cleanup_signals) sigaddset(&cleanup, sig);
  install_cleanup_handlers();
  pthread_sigmask(SIG_BLOCK, &cleanup, &before);
  f.fd = mkostemp(&f.tmp[0], O_CLOEXEC);
  int made = errno;
  if (f.fd >= 0) note_pending(f.tmp);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = made;
  if (f.fd < 0) {
    f.tmp.clear();
    if (exists && errno == EACCES) return open_in_place(f);
    return fail(f, "cannot create " + path);
  }
  // mkostemp makes the file 0600: give it the old file's mode, or the mode
  // a new file gets under the umask. The new file belongs to the writer, so
  // a set-user-ID or set-group-ID bit of another owner's file must not pass
  // to it: that would hand the writer's rights to whoever runs it.
  mode_t mode = 0666;
  struct stat now;
  if (exists) {
    mode = st.st_mode & 07777;
    if (fstat(f.fd, &now) != 0) {
      fail(f, "cannot create " + path);
      out_abandon(f);
      return false;
    }
    if (now.st_uid != st.st_uid) mode &= ~(mode_t)(S_ISUID | S_ISGID);
    if (now.st_gid != st.st_gid) mode &= ~(mode_t)S_ISGID;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode &= ~mask;
  }
  if (fchmod(f.fd, mode) != 0) {
    fail(f, "cannot create " + path);
    out_abandon(f);
    return false;
  }
  return true;
}

// A file flushed at the end is handed to the disk while it is written,
// a few MiB at a time: the flush then waits only for the last of it, not
// for the whole file at once. Only a start; what it fails to start the
// flush still writes (and reports).
static const off_t writeback_step = 8 << 20;

static void start_writeback(out_file &f) {
#ifdef SYNC_FILE_RANGE_WRITE
  if (f.direct || f.written - f.handed < writeback_step) return;
  sync_file_range(f.fd, f.handed, f.written - f.handed, SYNC_FILE_RANGE_WRITE);
  f.handed = f.written;
#else
  (void)f;
#endif
}

bool out_write(out_file &f, const void *data, size_t n) {
  const char *p = static_cast<const char *>(data);
  while (n > 0) {
    ssize_t k = out_write_hook(f.fd, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      if (k == 0) errno = ENOSPC;
      return fail(f, "cannot write " + f.path);
    }
    p += k;
    n -= (size_t)k;
    f.written += k;
  }
  start_writeback(f);
  return true;
}

bool out_can_rewrite(const out_file &f) { return f.fd >= 0 && (!f.direct || f.in_place); }

bool out_rewrite(out_file &f, const void *data, size_t n) {
  if (!out_can_rewrite(f)) {
    errno = ESPIPE;
    return fail(f, "cannot write " + f.path);
  }
  off_t end = lseek(f.fd, 0, SEEK_CUR);
  if (end < 0 || lseek(f.fd, 0, SEEK_SET) != 0) return fail(f, "cannot write " + f.path);
  if (!out_write(f, data, n)) return false;
  if (lseek(f.fd, end, SEEK_SET) != end) return fail(f, "cannot write " + f.path);
  return true;
}

bool out_commit(out_file &f) {
  if (f.fd < 0) {
    errno = EBADF;
    return fail(f, "cannot write " + f.path);
  }
  if (f.direct) {
    // Standard output stays open for the rest of the program; a device or
    // FIFO is closed, and a close can report a late write error.
    bool ok = true;
    if (f.fd != STDOUT_FILENO && close(f.fd) != 0) ok = fail(f, "cannot write " + f.path);
    f.fd = -1;
    return ok;
  }
  // A full disk can first show in fsync or close.
  bool ok = fsync(f.fd) == 0 || fail(f, "cannot write " + f.path);
  if (close(f.fd) != 0 && ok) ok = fail(f, "cannot write " + f.path);
  f.fd = -1;
  if (f.in_place) return ok;
  if (ok && rename(f.tmp.c_str(), f.target.c_str()) != 0) ok = fail(f, "cannot write " + f.path);
  if (!ok) unlink(f.tmp.c_str());
  forget_pending(f.tmp);
  f.tmp.clear();
  if (!ok) return false;
  // The rename is on disk once the directory is.
  int dir = open(dir_of(f.target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

void out_abandon(out_file &f) {
  if (f.fd >= 0 && f.fd != STDOUT_FILENO) close(f.fd);
  f.fd = -1;
  if (!f.tmp.empty()) {
    unlink(f.tmp.c_str());
    forget_pending(f.tmp);
  }
  f.tmp.clear();
}

bool write_whole_file(const std::string &path, const void *data, size_t n, std::string *error) {
  out_file f;
  bool ok = out_open(f, path) && out_write(f, data, n) && out_commit(f);
  if (!ok) {
    out_abandon(f);
    if (error) *error = f.error;
  }
  return ok;
}

bool same_file(const std::string &a, const std::string &b) {
  struct stat sa, sb;
  if (a == "-" || b == "-") return false;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}
