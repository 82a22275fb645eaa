#include "tools/lib/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

static bool fail(std::string *error, const std::string &why) {
  if (error) *error = why;
  return false;
}

static std::string size_text(size_t bytes) {
  if (bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

bool read_input_file(const std::string &path, std::string &out, std::string *error,
                     size_t max_bytes) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer before fstat can
  // refuse it.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(error, path + ": " + strerror(errno));
  struct stat st;
  if (fstat(fd, &st) != 0) {
    std::string why = path + ": " + strerror(errno);
    close(fd);
    return fail(error, why);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return fail(error, path + ": not a regular file");
  }
  if ((unsigned long long)st.st_size > max_bytes) {
    close(fd);
    return fail(error, path + ": larger than " + size_text(max_bytes));
  }
  // The size may change while reading: read at most one byte past the
  // bound to see it.
  out.clear();
  out.reserve((size_t)st.st_size);
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::string why = path + ": " + strerror(errno);
      close(fd);
      return fail(error, why);
    }
    if (n == 0) break;
    out.append(buf, (size_t)n);
    if (out.size() > max_bytes) {
      close(fd);
      out.clear();
      return fail(error, path + ": larger than " + size_text(max_bytes));
    }
  }
  close(fd);
  return true;
}
