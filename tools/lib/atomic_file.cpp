#include "tools/lib/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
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
static bool resolve_links(const std::string &path, std::string &out) {
  std::string p = path;
  for (int hops = 0; hops < 40; hops++) {
    char buf[PATH_MAX];
    ssize_t n = readlink(p.c_str(), buf, sizeof buf - 1);
    if (n < 0) {
      if (errno != EINVAL && errno != ENOENT) return false;
      out = p;  // not a link, or not there
      return true;
    }
    std::string link(buf, (size_t)n);
    p = link[0] == '/' ? link : dir_of(p) + "/" + link;
  }
  errno = ELOOP;
  return false;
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
  f.fd = mkostemp(&f.tmp[0], O_CLOEXEC);
  if (f.fd < 0) {
    f.tmp.clear();
    return fail(f, "cannot create " + path);
  }
  // mkostemp makes the file 0600: give it the old file's mode, or the mode
  // a new file gets under the umask.
  mode_t mode = 0666;
  if (exists) {
    mode = st.st_mode & 07777;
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
  }
  return true;
}

bool out_can_rewrite(const out_file &f) { return f.fd >= 0 && !f.direct; }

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
  if (ok && rename(f.tmp.c_str(), f.target.c_str()) != 0) ok = fail(f, "cannot write " + f.path);
  if (!ok) {
    unlink(f.tmp.c_str());
    f.tmp.clear();
    return false;
  }
  f.tmp.clear();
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
  if (!f.tmp.empty()) unlink(f.tmp.c_str());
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
