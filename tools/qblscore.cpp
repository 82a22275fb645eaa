// qblscore: compiles QBL scores to modules, dumps modules as scores, and
// writes the compiled-in tune images from assets/tunes.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/lib/atomic_file.h"
#include "tools/lib/cli.h"
#include "tools/lib/read_file.h"
#include "tools/lib/score.h"

namespace {

const char prog[] = "qblscore";

const char usage[] =
    "usage: qblscore [-o MODULE.qbl] SCORE.qbs     compile a score (default output:\n"
    "                                              the score's name with .qbl)\n"
    "       qblscore --dump [-o SCORE.qbs] MODULE.qbl\n"
    "                                              write a module as a score\n"
    "                                              (default: standard output)\n"
    "       qblscore --generate [DIR [OUT]]        compile DIR/0-*.qbs .. DIR/8-*.qbs\n"
    "                                              (default assets/tunes) into the\n"
    "                                              C++ file OUT (default\n"
    "                                              assets/tune_images.cpp)\n"
    "\n"
    "  -o, --output FILE  the file to write, - for standard output\n"
    "  -d, --dump         write a module as a score\n"
    "  -g, --generate     write the compiled-in tune images\n"
    "  -q, --quiet        print nothing but errors\n"
    "  -h, --help         show this text\n"
    "  -V, --version      show the version\n"
    "\n"
    "Inputs are regular files of at most 16 MiB. An existing output is replaced\n"
    "only once the new file is complete, and never when it is the input.\n"
    "Exit status: 0 done, 1 failed, 2 bad usage.\n";

// Set once by the option loop in main, before any work starts. It holds back warnings, size lines
// and the closing "wrote" line, while errors still go to stderr.
bool quiet = false;

// Returns 1, the exit status for a failed run, so a caller can report and leave in one statement.
// Messages can carry file names, so the text goes through cli_escaped before it is printed.
int fail(const std::string &msg) {
  fprintf(stderr, "%s: %s\n", prog, cli_escaped(msg).c_str());
  return 1;
}

// Shared last step of compile and dump; in is used only for the comparison with out. That check
// has to come before the write, which would otherwise replace the user's source file.
int write_output(const std::string &out, const std::string &in, const void *data, size_t n) {
  // By device and inode, so "./s.qbs" or a link to the input is caught too.
  if (same_file(out, in)) return fail("the output " + out + " is the input itself");
  std::string error;
  if (!write_whole_file(out, data, n, &error)) return fail(error);
  return 0;
}

// An empty out means no -o was given. It is passed by value because the default name is built in
// it.
int compile(const std::string &in, std::string out) {
  std::string text, err;
  std::vector<uint8_t> image;
  if (!read_input_file(in, text, &err)) return fail(err);
  std::vector<std::string> warnings;
  // score_compile is given the input name along with the text. Its error is therefore printed as
  // it comes, without the program prefix that fail would add.
  if (!score_compile(text, in, image, err, &warnings)) {
    fprintf(stderr, "%s\n", cli_escaped(err).c_str());
    return 1;
  }
  // Warnings do not stop the run: the module is still written and the status stays 0.
  if (!quiet)
    for (const std::string &w : warnings) fprintf(stderr, "%s\n", cli_escaped(w).c_str());
  // A dot counts as the start of an extension only after the last slash. "a/song.qbs" becomes
  // "a/song.qbl", but "tunes.d/song" has its dot at 5 and its slash at 7, so it becomes
  // "tunes.d/song.qbl". An input already ending in .qbl yields its own name, which write_output
  // then refuses.
  if (out.empty()) {
    size_t dot = in.rfind('.');
    size_t slash = in.rfind('/');
    out = (dot == std::string::npos || (slash != std::string::npos && dot < slash))
              ? in + ".qbl"
              : in.substr(0, dot) + ".qbl";
  }
  if (write_output(out, in, image.data(), image.size())) return 1;
  // With "-" the module itself goes to standard output, where a size line would get mixed into its
  // bytes.
  if (!quiet && out != "-") printf("%s: %zu bytes\n", out.c_str(), image.size());
  return 0;
}

int dump(const std::string &in, std::string out) {
  std::string data, text, err;
  if (!read_input_file(in, data, &err)) return fail(err);
  // score_dump is not told the file name, so it is put in front of the error here.
  if (!score_dump(reinterpret_cast<const uint8_t *>(data.data()), data.size(), text, err))
    return fail(in + ": " + err);
  return write_output(out.empty() ? "-" : out, in, text.data(), text.size());
}

// The whole set is compiled before the output is touched, so one bad score leaves an existing OUT
// as it was.
int generate(const std::string &dir, const std::string &out) {
  std::vector<score_tune> tunes;
  std::string err;
  if (!score_compile_set(dir, tunes, err)) {
    fprintf(stderr, "%s\n", cli_escaped(err).c_str());
    return 1;
  }
  if (!quiet)
    for (const score_tune &t : tunes)
      for (const std::string &w : t.warnings) fprintf(stderr, "%s\n", cli_escaped(w).c_str());
  // The score names are known only once the set is compiled. Each is compared with OUT, since a
  // match with any of them would overwrite a source.
  for (const score_tune &t : tunes)
    if (same_file(out, t.file)) return fail("the output " + out + " is the score " + t.file);
  std::string src = score_images_source(tunes);
  if (!write_whole_file(out, src.data(), src.size(), &err)) return fail(err);
  if (quiet) return 0;
  for (const score_tune &t : tunes) printf("%-32s %6zu bytes\n", t.file.c_str(), t.image.size());
  printf("wrote %s\n", out.c_str());
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  cli_check_stdout_at_exit("qblscore");
  // Each long option maps to its short letter, so one switch handles both forms. The all-null
  // entry ends the table and must stay last.
  static const option longs[] = {
      {"output", required_argument, nullptr, 'o'}, {"dump", no_argument, nullptr, 'd'},
      {"generate", no_argument, nullptr, 'g'},     {"quiet", no_argument, nullptr, 'q'},
      {"help", no_argument, nullptr, 'h'},         {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0}};
  std::string out;
  bool dumping = false, generating = false, have_out = false;
  // Turns off getopt's own messages. The leading colon in the option string makes a missing
  // argument come back as ':' instead of '?', and both reach the default case.
  opterr = 0;
  for (int c; (c = getopt_long(argc, argv, ":o:dgqhV", longs, nullptr)) != -1;) {
    switch (c) {
    case 'h': fputs(usage, stdout); return 0;
    case 'V': cli_print_version(prog); return 0;
    case 'o':
      // An empty name has to be refused here, because compile and dump read an empty out as "use
      // the default".
      if (!*optarg) cli_usage_error(prog, "--output wants a file name");
      out = optarg, have_out = true;
      break;
    case 'd': dumping = true; break;
    case 'g': generating = true; break;
    case 'q': quiet = true; break;
    default: cli_bad_option(prog, c, argv);
    }
  }
  std::vector<std::string> args(argv + optind, argv + argc);
  if (dumping && generating) cli_usage_error(prog, "give --dump or --generate, not both");
  if (generating) {
    if (have_out) cli_usage_error(prog, "--generate takes its output as OUT, not -o");
    if (args.size() > 2) cli_usage_error(prog, "--generate takes at most DIR and OUT");
    return generate(args.size() > 0 ? args[0] : "assets/tunes",
                    args.size() > 1 ? args[1] : "assets/tune_images.cpp");
  }
  if (args.empty()) cli_usage_error(prog, dumping ? "no module given" : "no score given");
  if (args.size() > 1) cli_usage_error(prog, "more than one input given: %s", args[1].c_str());
  return dumping ? dump(args[0], out) : compile(args[0], out);
}
