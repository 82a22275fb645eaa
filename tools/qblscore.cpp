// qblscore: compiles QBL scores to modules, dumps modules as scores, and
// writes the compiled-in tune images from assets/tunes.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/lib/score.h"

namespace {

const char usage[] =
    "usage: qblscore SCORE.qbs [-o MODULE.qbl]   compile a score (default output:\n"
    "                                            the score's name with .qbl)\n"
    "       qblscore --dump MODULE.qbl [-o SCORE.qbs]\n"
    "                                            write a module as a score (default:\n"
    "                                            standard output)\n"
    "       qblscore --generate [DIR [OUT]]      compile DIR/0-*.qbs .. DIR/8-*.qbs\n"
    "                                            (default assets/tunes) into the C++\n"
    "                                            file OUT (default assets/tune_images.cpp)\n"
    "       qblscore --help\n";

bool write_file(const std::string &path, const void *data, size_t n) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(data, 1, n, f) == n;
  return fclose(f) == 0 && ok;
}

int fail(const std::string &msg) {
  fprintf(stderr, "qblscore: %s\n", msg.c_str());
  return 1;
}

int compile(const std::string &in, std::string out) {
  std::string text, err;
  std::vector<uint8_t> image;
  if (!score_read_file(in, text)) return fail(in + ": cannot read the file");
  std::vector<std::string> warnings;
  if (!score_compile(text, in, image, err, &warnings)) {
    fprintf(stderr, "%s\n", err.c_str());
    return 1;
  }
  for (const std::string &w : warnings) fprintf(stderr, "%s\n", w.c_str());
  if (out.empty()) {
    size_t dot = in.rfind('.');
    size_t slash = in.rfind('/');
    out = (dot == std::string::npos || (slash != std::string::npos && dot < slash))
              ? in + ".qbl"
              : in.substr(0, dot) + ".qbl";
  }
  if (!write_file(out, image.data(), image.size())) return fail(out + ": cannot write");
  printf("%s: %zu bytes\n", out.c_str(), image.size());
  return 0;
}

int dump(const std::string &in, const std::string &out) {
  std::string data, text, err;
  if (!score_read_file(in, data)) return fail(in + ": cannot read the file");
  if (!score_dump(reinterpret_cast<const uint8_t *>(data.data()), data.size(), text, err))
    return fail(in + ": " + err);
  if (out.empty()) {
    fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  if (!write_file(out, text.data(), text.size())) return fail(out + ": cannot write");
  return 0;
}

int generate(const std::string &dir, const std::string &out) {
  std::vector<score_tune> tunes;
  std::string err;
  if (!score_compile_set(dir, tunes, err)) {
    fprintf(stderr, "%s\n", err.c_str());
    return 1;
  }
  for (const score_tune &t : tunes)
    for (const std::string &w : t.warnings) fprintf(stderr, "%s\n", w.c_str());
  std::string src = score_images_source(tunes);
  if (!write_file(out, src.data(), src.size())) return fail(out + ": cannot write");
  for (const score_tune &t : tunes) printf("%-32s %6zu bytes\n", t.file.c_str(), t.image.size());
  printf("wrote %s\n", out.c_str());
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    fputs(usage, stderr);
    return 2;
  }
  if (args[0] == "--help" || args[0] == "-h") {
    fputs(usage, stdout);
    return 0;
  }
  if (args[0] == "--generate") {
    if (args.size() > 3) {
      fputs(usage, stderr);
      return 2;
    }
    return generate(args.size() > 1 ? args[1] : "assets/tunes",
                    args.size() > 2 ? args[2] : "assets/tune_images.cpp");
  }
  bool dumping = args[0] == "--dump";
  std::vector<std::string> rest(args.begin() + (dumping ? 1 : 0), args.end());
  std::string in, out;
  for (size_t i = 0; i < rest.size(); i++) {
    if (rest[i] == "-o" && i + 1 < rest.size()) {
      out = rest[++i];
    } else if (rest[i][0] == '-' || !in.empty()) {
      fprintf(stderr, "qblscore: unexpected '%s'\n", rest[i].c_str());
      fputs(usage, stderr);
      return 2;
    } else {
      in = rest[i];
    }
  }
  if (in.empty()) {
    fputs(usage, stderr);
    return 2;
  }
  return dumping ? dump(in, out) : compile(in, out);
}
