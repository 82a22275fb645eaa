#include "tools/lib/module_source.h"

#include "tools/lib/read_file.h"
#include "tools/lib/score.h"

#include <cstdio>
#include <cstring>

bool is_score_path(const std::string &path) {
  return path.size() >= 4 && path.compare(path.size() - 4, 4, ".qbs") == 0;
}

bool read_module_image(const std::string &path, std::vector<uint8_t> &image, std::string &err,
                       std::vector<std::string> *warnings) {
  image.clear();
  if (warnings) warnings->clear();
  std::string bytes;
  if (!read_input_file(path, bytes, &err)) return false;
  if (!is_score_path(path)) {
    image.assign(bytes.begin(), bytes.end());
    return true;
  }
  return score_compile(bytes, path, image, err, warnings);
}

// The loader's reason comes back as its last error, on one line (the counts
// refusal's two lines joined by a space), so it can sit in a tool's own
// output (qblplay's live display).
qbl_tune *load_module_image(const std::vector<uint8_t> &image, uint32_t frequency,
                            int32_t stereo_mode, std::string &err) {
  qbl_tune *t = qbl_reset(image.data(), (uint32_t)image.size(), stereo_mode, frequency, 0);
  err.clear();
  if (!t) {
    err = qbl_GetLastErrorMessage();
    for (char &c : err)
      if (c == '\n') c = ' ';
  }
  return t;
}

const char *module_image_format(const std::vector<uint8_t> &image) {
  if (image.size() >= 3 && !memcmp(image.data(), "QBL", 3)) return "QBL";
  if (image.size() >= 3 && !memcmp(image.data(), "THX", 3)) return "AHX";
  return "";
}

qbl_tune *load_module_source(const std::string &path, uint32_t frequency, int32_t stereo_mode,
                             std::string &err) {
  std::vector<uint8_t> image;
  if (!read_module_image(path, image, err)) return nullptr;
  qbl_tune *t = load_module_image(image, frequency, stereo_mode, err);
  if (!t) err = path + ": " + err;
  return t;
}
