#include "tools/lib/cli.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#ifndef FLORISONG_VERSION
#define FLORISONG_VERSION "dev"
#endif

bool cli_int(const char *s, long lo, long hi, long &out) {
  if (!s || !*s) return false;
  char *end;
  errno = 0;
  long v = strtol(s, &end, 10);
  if (errno || *end || v < lo || v > hi) return false;
  out = v;
  return true;
}

bool cli_number(const char *s, double lo, double hi, double &out) {
  if (!s || !*s) return false;
  char *end;
  errno = 0;
  double v = strtod(s, &end);
  if (errno || *end || !std::isfinite(v) || v < lo || v > hi) return false;
  out = v;
  return true;
}

bool cli_size(const char *s, int lo_w, int hi_w, int lo_h, int hi_h, int &w, int &h) {
  if (!s || !*s) return false;
  char *end;
  errno = 0;
  long a = strtol(s, &end, 10);
  if (errno || *end != 'x' || end == s) return false;
  const char *rest = end + 1;
  long b = strtol(rest, &end, 10);
  if (errno || *end || end == rest) return false;
  if (a < lo_w || a > hi_w || b < lo_h || b > hi_h) return false;
  w = (int)a;
  h = (int)b;
  return true;
}

void cli_usage_error(const char *prog, const char *fmt, ...) {
  fprintf(stderr, "%s: ", prog);
  va_list ap;
  va_start(ap, fmt);
  vfprintf(stderr, fmt, ap);
  va_end(ap);
  fprintf(stderr, "\nTry '%s --help'.\n", prog);
  exit(2);
}

void cli_print_version(const char *prog) { printf("%s %s\n", prog, FLORISONG_VERSION); }
