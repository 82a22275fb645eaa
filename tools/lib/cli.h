// Command-line helpers shared by the tools: strict numbers with a finite
// range, sizes, and the one-line usage error every tool gives (exit 2).
// Options themselves are parsed with getopt_long.
#pragma once

#include <getopt.h>

#include <string>

// Whole decimal integer in [lo, hi]; false on junk, overflow or out of range.
bool cli_int(const char *s, long lo, long hi, long &out);

// Finite decimal number in [lo, hi]; false on junk, inf, nan or out of range.
bool cli_number(const char *s, double lo, double hi, double &out);

// "WxH" with both in [lo_w, hi_w] x [lo_h, hi_h]; false on junk.
bool cli_size(const char *s, int lo_w, int hi_w, int lo_h, int hi_h, int &w, int &h);

// Prints "PROG: MESSAGE" and "Try 'PROG --help'." to stderr and exits 2.
[[noreturn]] void cli_usage_error(const char *prog, const char *fmt, ...)
    __attribute__((format(printf, 2, 3)));

// text with its control bytes (below 0x20, and 0x7f) written as \xNN: a
// title or a file name shown on a terminal or in a one-line message can
// then neither move the cursor nor split the line.
std::string cli_escaped(const std::string &text);

// A file or folder name given to option (its long name, "--output"): an
// empty one is a usage error (it would name the root folder or nothing).
const char *cli_path(const char *prog, const char *option, const char *arg);

// Prints "PROG: MESSAGE" on stderr, PROG as named to
// cli_check_stdout_at_exit: a tool's one line for a failure.
void cli_error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Names the program for cli_error, and makes every exit from here on (a return from main or exit(), usage
// errors included) flush and close standard output and check it: text that
// could not be written (a full disk, a closed pipe's error) gives
// "PROG: cannot write standard output: REASON" on stderr and exit status 1.
// Called first thing in main.
void cli_check_stdout_at_exit(const char *prog);

// Prints "PROG VERSION" (FLORISONG_VERSION) to stdout.
void cli_print_version(const char *prog);

// For getopt_long run with an option string that starts with ':' and
// opterr = 0: the usage error for its '?' (unknown option) or ':' (missing
// value) result c, naming the option as the user wrote it.
[[noreturn]] void cli_bad_option(const char *prog, int c, char **argv);
