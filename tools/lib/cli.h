// Command-line helpers shared by the tools: strict number parsing, the usage
// error every tool gives, and the --version line.
#pragma once

// A whole decimal number in lo..hi, nothing else in s.
bool cli_int(const char *s, long lo, long hi, long &out);
// A decimal number (e.g. 30 or 2.5) in lo..hi, nothing else in s.
bool cli_number(const char *s, double lo, double hi, double &out);
// "WxH" with W in lo_w..hi_w and H in lo_h..hi_h.
bool cli_size(const char *s, int lo_w, int hi_w, int lo_h, int hi_h, int &w, int &h);
// Prints "PROG: message" and "Try 'PROG --help'." on stderr and exits 2.
[[noreturn]] void cli_usage_error(const char *prog, const char *fmt, ...)
    __attribute__((format(printf, 2, 3)));
// Prints "PROG FLORISONG_VERSION" on stdout.
void cli_print_version(const char *prog);
