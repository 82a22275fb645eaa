#include "tools/lib/cli.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#ifndef FLORISONG_VERSION
#error "FLORISONG_VERSION comes from the build (CMakeLists.txt)"
#endif

static bool is_digit(char c) { return c >= '0' && c <= '9'; }

// strtol and strtod also take leading blanks, hex, "inf" and "nan"; a value
// on a command line is only ever plain decimal, so the text is checked first.
static bool plain_integer(const char *s) {
  if (*s == '+' || *s == '-') s++;
  if (!is_digit(*s)) return false;
  while (is_digit(*s)) s++;
  return *s == 0;
}

static bool plain_decimal(const char *s) {
  if (*s == '+' || *s == '-') s++;
  int digits = 0;
  while (is_digit(*s)) s++, digits++;
  if (*s == '.') {
    s++;
    while (is_digit(*s)) s++, digits++;
  }
  if (!digits) return false;
  if (*s == 'e' || *s == 'E') {
    s++;
    if (*s == '+' || *s == '-') s++;
    if (!is_digit(*s)) return false;
    while (is_digit(*s)) s++;
  }
  return *s == 0;
}

bool cli_int(const char *s, long lo, long hi, long &out) {
  if (!s || !plain_integer(s)) return false;
  errno = 0;
  long v = strtol(s, nullptr, 10);
  if (errno == ERANGE || v < lo || v > hi) return false;
  out = v;
  return true;
}

bool cli_number(const char *s, double lo, double hi, double &out) {
  if (!s || !plain_decimal(s)) return false;
  errno = 0;
  double v = strtod(s, nullptr);
  // An overflow gives HUGE_VAL with ERANGE; an underflow to a tiny value is
  // a fine number (it is then checked against the range like any other).
  if (!std::isfinite(v) || !(v >= lo && v <= hi)) return false;
  out = v;
  return true;
}

bool cli_size(const char *s, int lo_w, int hi_w, int lo_h, int hi_h, int &w, int &h) {
  if (!s) return false;
  const char *x = strchr(s, 'x');
  if (!x || x == s || !is_digit(*s) || !is_digit(x[1])) return false;
  std::string width(s, x);
  long lw, lh;
  if (!cli_int(width.c_str(), lo_w, hi_w, lw) || !cli_int(x + 1, lo_h, hi_h, lh)) return false;
  w = (int)lw;
  h = (int)lh;
  return true;
}

std::string cli_escaped(const std::string &text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 32 && c != 127) {
      out += (char)c;
      continue;
    }
    char hex[5];
    snprintf(hex, sizeof hex, "\\x%02x", c);
    out += hex;
  }
  return out;
}

// The message of a printf format, control bytes escaped.
static std::string formatted(const char *fmt, va_list ap) {
  char buf[1024];
  vsnprintf(buf, sizeof buf, fmt, ap);
  return cli_escaped(buf);
}

void cli_usage_error(const char *prog, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string message = formatted(fmt, ap);
  va_end(ap);
  fprintf(stderr, "%s: %s\nTry '%s --help'.\n", prog, message.c_str(), prog);
  exit(2);
}

static const char *stdout_owner = "florisong";

static void close_stdout() {
  // A buffered line reaches the file only now, so its write error too.
  bool bad = fflush(stdout) != 0 || ferror(stdout);
  int why = bad ? errno : 0;
  if (fclose(stdout) != 0 && !bad && errno != EBADF) bad = true, why = errno;
  if (!bad) return;
  fprintf(stderr, "%s: cannot write standard output: %s\n", stdout_owner,
          why ? strerror(why) : "write error");
  _exit(1);
}

const char *cli_path(const char *prog, const char *option, const char *arg) {
  if (!arg || !*arg) cli_usage_error(prog, "%s wants a file name, not an empty one", option);
  return arg;
}

void cli_error(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string message = formatted(fmt, ap);
  va_end(ap);
  fprintf(stderr, "%s: %s\n", stdout_owner, message.c_str());
}

void cli_check_stdout_at_exit(const char *prog) {
  stdout_owner = prog;
  atexit(close_stdout);
}

void cli_print_version(const char *prog) { printf("%s %s\n", prog, FLORISONG_VERSION); }

void cli_bad_option(const char *prog, int c, char **argv) {
  // getopt_long leaves optind past the word that held the bad option; a
  // long option is named as written (without its "=value"), a short one by
  // its letter, which may sit inside a bundle such as -vq.
  const char *word = optind > 0 ? argv[optind - 1] : "";
  std::string name;
  if (word && !strncmp(word, "--", 2)) {
    name = word;
    size_t eq = name.find('=');
    if (eq != std::string::npos) name.resize(eq);
  } else {
    name = std::string("-") + (char)optopt;
  }
  if (c == ':') cli_usage_error(prog, "option '%s' needs a value", name.c_str());
  // A known long option given a value it does not take ("--info=3") comes
  // back with its own letter in optopt; an unknown one with 0.
  if (name.size() > 2 && name[1] == '-' && optopt)
    cli_usage_error(prog, "option '%s' takes no value", name.c_str());
  cli_usage_error(prog, "unknown option '%s'", name.c_str());
}
