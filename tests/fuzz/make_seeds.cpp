// Writes the fuzz target's seed corpus: small modules of both formats made
// with the test module builder, one file each, into the directory given.
#include "support/module_builder.h"

#include <cstdio>
#include <string>

// Builds three test modules in memory, a minimal one, a fuller one and a variant of the fuller
// one, and saves each as a QBL and an AHX image. The first failed write skips the rest, and the
// exit code tells of it; the directory must already exist.
static bool write(const std::string &path, const std::vector<uint8_t> &img) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(img.data(), 1, img.size(), f) == img.size();
  // Buffered bytes may only reach the disk at the close, so a failing fclose counts as a failed
  // write.
  return fclose(f) == 0 && ok;
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make_seeds DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  mb::module tiny;
  tiny.track_length = 1;
  tiny.add_position({0, 0, 0, 0});

  mb::module busy;
  busy.name = "seed";
  busy.channels = 6;
  busy.track_length = 8;
  busy.subsongs = {1, 2};
  busy.restart = 1;
  for (int p = 0; p < 3; p++) busy.add_position({1, 2, 3, 1, 2, 3}, {0, 12, -12, 0, 5, 7});
  // Each track gets four entries, for r = 0, 2, 4 and 6; with t = 3 and r = 6 the first value is 1
  // + 27 % 60 = 28.
  for (int t = 1; t <= 3; t++)
    for (int r = 0; r < 8; r += 2) busy.track(t).push_back({1 + (t * 7 + r) % 60, 1 + r % 2, r, r * 9, 15 - r, r});
  for (int i = 0; i < 2; i++) {
    mb::instrument &in = busy.add_instrument("inst");
    in.wave_length = 2 + i;
    in.plist = {{12, 1, 0, 3, 0x20}, {0, 3, 1, 4, 0x41, 12, 40}, {24, 4}};
  }
  mb::module skip = busy;
  skip.skip_track0 = true;
  skip.speed_multiplier = 2;

  bool ok = write(dir + "/tiny.qbl", mb::qbl_image(tiny)) && write(dir + "/tiny.ahx", mb::ahx_image(tiny)) &&
            write(dir + "/busy.qbl", mb::qbl_image(busy)) && write(dir + "/busy.ahx", mb::ahx_image(busy)) &&
            write(dir + "/skip0.qbl", mb::qbl_image(skip)) && write(dir + "/skip0.ahx", mb::ahx_image(skip));
  if (!ok) fprintf(stderr, "make_seeds: cannot write into %s\n", dir.c_str());
  return ok ? 0 : 1;
}
