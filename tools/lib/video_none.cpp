// The video module of a build without FFmpeg's development files: the
// option is there, and says why it cannot work.
#include "tools/lib/video.h"

bool video_available() { return false; }

int video_path_ok(const std::string &, std::string &error) {
  error = "this build has no video encoder (FFmpeg's development files were missing)";
  return 0;
}

video_writer *video_open(const video_config &, std::string &error) {
  video_path_ok("", error);
  return nullptr;
}

void video_sound(const int16_t *, int, void *) {}
void video_silence(video_writer *, long long) {}
int video_tick(video_writer *, SDL_Surface *, int) { return 0; }
double video_seconds(const video_writer *) { return 0; }
int video_close(video_writer *, std::string &error) {
  video_path_ok("", error);
  return 0;
}
