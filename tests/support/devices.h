// Character devices for tests that write to them. As root a regression that
// replaced the output with a plain file would replace the machine's own
// /dev/full, so root gets private nodes of the same devices in a test
// folder; anyone else cannot replace /dev entries and uses them directly.
#pragma once

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>

// The device major:minor at name in dir (made there when we are root), or
// the system's own node at fallback.
inline std::string test_device(const std::string &dir, const char *name, unsigned minor,
                               const char *fallback) {
  if (geteuid() != 0) return fallback;
  std::string path = dir + "/" + name;
  if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0) return path;
  return fallback;
}
inline std::string test_dev_null(const std::string &dir) { return test_device(dir, "null", 3, "/dev/null"); }
inline std::string test_dev_full(const std::string &dir) { return test_device(dir, "full", 7, "/dev/full"); }
