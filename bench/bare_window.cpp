// The least a program of ours can do to show a first frame: start SDL 1.2
// with the same subsystems, open the same 16-bit window, fill it with one
// colour and flip it once. tools/startup-time.sh times it beside the
// program, so the program's start-up can be read as a multiple of it.
// Like the program with FLORISONG_EXIT_AFTER_FIRST_FRAME, it prints the
// wall-clock time of the flip on standard error and ends.
//   bench_bare_window [-r<width>x<height>]
#include <SDL/SDL.h>

#include <cstdio>
#include <ctime>

static int sdl_failed() {
  fprintf(stderr, "SDL says: %s\n", SDL_GetError());
  return 1;
}

int main(int argc, char **argv) {
  int w = 320, h = 240;
  if (argc > 1 && sscanf(argv[1], "-r%dx%d", &w, &h) != 2) {
    fprintf(stderr, "usage: bench_bare_window [-r<width>x<height>]\n");
    return 2;
  }
  if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO) < 0) return sdl_failed();
  SDL_Surface *screen = SDL_SetVideoMode(w, h, 16, 0);
  if (!screen) return sdl_failed();
  SDL_WM_SetCaption("Florisong", nullptr);
  SDL_ShowCursor(0);
  SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 20, 30, 80));
  SDL_Flip(screen);
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  fprintf(stderr, "first frame at %lld.%09ld\n", (long long)now.tv_sec, now.tv_nsec);
  SDL_Quit();
  return 0;
}
