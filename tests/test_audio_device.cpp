// The callback on a real (dummy-driver) audio thread while the main thread
// swaps tunes and reads the song clock. Run it under the thread sanitizer
// build to check the locking.
#include "app/audio.h"
#include "support/play_fixture.h"

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

int song_row() { return tune_position() * 64 + tune_row(); }

// Waits up to 3 s for the song clock to pass `row`.
bool clock_passes(int row) {
  for (int i = 0; i < 300; i++) {
    if (song_row() > row) return true;
    SDL_Delay(10);
  }
  return false;
}

TEST(AudioDevice, TunesSwapWhileTheCallbackRuns) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
  play::tables();
  SDL_AudioSpec want = {};
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 4096;
  want.callback = audio_callback;
  ASSERT_EQ(SDL_OpenAudio(&want, nullptr), 0) << SDL_GetError();

  start_tune(1);
  EXPECT_TRUE(clock_passes(2)) << "the callback does not advance the song";
  for (int n : {2, 5, 8}) {
    start_tune(n);
    EXPECT_EQ(audio.ctune, n);
    EXPECT_LT(song_row(), 64) << "a fresh start reads near row 0";
    EXPECT_TRUE(clock_passes(1)) << "tune " << n << " does not play";
  }

  SDL_CloseAudio();
  SDL_Quit();
  qbl_FreeTune(audio.tune);
  audio.tune = nullptr;
}

}  // namespace
