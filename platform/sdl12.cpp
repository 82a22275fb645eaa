// The platform's system, input and sound on SDL 1.2, the desktop's and the
// browser's alike.
#include "platform/input.h"
#include "platform/sound.h"
#include "platform/system.h"

#include <SDL/SDL.h>

// ---------------------------------------------------------------- system

int platform_start(bool with_audio) {
  // In SDL 1.2 the event queue comes up with the video part, so video is asked for even when there
  // is to be no sound.
  Uint32 parts = SDL_INIT_TIMER | SDL_INIT_VIDEO | (with_audio ? SDL_INIT_AUDIO : 0);
  return SDL_Init(parts) >= 0;
}

// On the desktop this frees the video surface too, so pixel pointers taken from it must not be
// used afterwards.
void platform_stop() { SDL_Quit(); }

const char *platform_error() { return SDL_GetError(); }

// Take differences in unsigned arithmetic, which survives the wrap: from 4294967290 to 10 is 16
// ms.
uint32_t platform_ticks() { return SDL_GetTicks(); }

// ms must not be negative: the cast would turn -1 into a wait of about 49 days.
void platform_delay(int ms) { SDL_Delay((Uint32)ms); }

int start_timer(int ms, uint32_t (*tick)(uint32_t interval, void *param)) {
  // The id is not kept, so a running timer ends only when tick returns 0 or the platform stops.
  return SDL_AddTimer((Uint32)ms, tick, nullptr) ? 1 : 0;  // an id: a pointer, or an int in the browser
}

void set_window_title(const char *title) { SDL_WM_SetCaption(title, nullptr); }

void show_pointer(bool shown) { SDL_ShowCursor(shown ? 1 : 0); }

// ---------------------------------------------------------------- input

// The keys the program names, by SDL's symbols: the desktop's SDL 1.2 uses
// the program's numbers, the browser's SDL its own for some of them.
static const struct {
  int code;
  SDLKey sym;
} named_keys[] = {
    {key::enter, SDLK_RETURN}, {key::escape, SDLK_ESCAPE}, {key::space, SDLK_SPACE},
    {key::f, SDLK_f},          {key::f1, SDLK_F1},         {key::left_shift, SDLK_LSHIFT},
};

static int key_code(int sym) {
  for (const auto &k : named_keys)
    if (k.sym == sym) return k.code;
  // A key outside the table keeps SDL's own number.
  return sym;
}

static SDLKey key_sym(int code) {
  for (const auto &k : named_keys)
    if (k.code == code) return k.sym;
  return (SDLKey)code;
}

// The frame request travels as SDL's first user event.
static input_event from_sdl(const SDL_Event &ev) {
  // An event with no case below leaves kind at none, yet poll_input still returns 1 for it: none
  // does not mean the queue is empty.
  input_event in;
  switch (ev.type) {
  case SDL_KEYDOWN:
    in.kind = input_event::key_down;
    in.code = key_code(ev.key.keysym.sym);
    break;
  case SDL_MOUSEMOTION:
    in.kind = input_event::pointer_move;
    in.x = ev.motion.x, in.y = ev.motion.y;
    break;
  case SDL_MOUSEBUTTONDOWN:
  case SDL_MOUSEBUTTONUP:
    in.kind = ev.type == SDL_MOUSEBUTTONDOWN ? input_event::pointer_down : input_event::pointer_up;
    in.x = ev.button.x, in.y = ev.button.y;
    in.left = ev.button.button == SDL_BUTTON_LEFT;
    // SDL 1.2 reports a wheel step as a button press and release, so the matching pointer_up
    // carries the step as well.
    in.wheel = ev.button.button == SDL_BUTTON_WHEELUP ? -1 : ev.button.button == SDL_BUTTON_WHEELDOWN ? 1 : 0;
    break;
  case SDL_QUIT: in.kind = input_event::quit; break;
  case SDL_USEREVENT: in.kind = input_event::frame; break;
  case SDL_VIDEORESIZE:
    in.kind = input_event::resize;
    in.x = ev.resize.w, in.y = ev.resize.h;
    break;
  default: break;
  }
  return in;
}

// Pointer positions travel in SDL's 16-bit fields, as the device's own do.
static SDL_Event to_sdl(const input_event &in) {
  SDL_Event ev{};
  switch (in.kind) {
  case input_event::key_down:
    ev.type = SDL_KEYDOWN;
    ev.key.state = SDL_PRESSED;
    ev.key.keysym.sym = key_sym(in.code);
    break;
  case input_event::pointer_move:
    ev.type = SDL_MOUSEMOTION;
    // Only 0..65535 survives the trip: a pushed x of -1 comes back as 65535.
    ev.motion.x = (Uint16)in.x, ev.motion.y = (Uint16)in.y;
    break;
  case input_event::pointer_down:
  case input_event::pointer_up:
    ev.type = in.kind == input_event::pointer_down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    // The wheel wins over left, and only its sign is kept: a step of -3 comes back as -1. With
    // neither set, the press travels as the right button.
    ev.button.button = in.wheel < 0 ? SDL_BUTTON_WHEELUP : in.wheel > 0 ? SDL_BUTTON_WHEELDOWN
                     : in.left ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT;
    ev.button.state = in.kind == input_event::pointer_down ? SDL_PRESSED : SDL_RELEASED;
    ev.button.x = (Uint16)in.x, ev.button.y = (Uint16)in.y;
    break;
  case input_event::quit: ev.type = SDL_QUIT; break;
  case input_event::frame: ev.type = SDL_USEREVENT; break;
  case input_event::resize:
    ev.type = SDL_VIDEORESIZE;
    ev.resize.w = in.x, ev.resize.h = in.y;
    break;
  case input_event::none: ev.type = SDL_NOEVENT; break;
  }
  return ev;
}

int poll_input(input_event &in) {
  SDL_Event ev;
  if (!SDL_PollEvent(&ev)) return 0;
  in = from_sdl(ev);
  return 1;
}

int wait_input(input_event &in) {
  SDL_Event ev;
  if (!SDL_WaitEvent(&ev)) return 0;
  in = from_sdl(ev);
  return 1;
}

int push_input(const input_event &in) {
  SDL_Event ev = to_sdl(in);
  // SDL copies the event into its queue, so the local one may go out of scope here.
  return SDL_PushEvent(&ev) == 0;
}

// ---------------------------------------------------------------- sound

int open_sound(int samples, sound_fill fill) {
  SDL_AudioSpec wanted{};
  wanted.freq = 44100;
  wanted.format = AUDIO_S16LSB;
  wanted.channels = 2;
  // Counted in stereo frames of 4 bytes: 1024 asks fill for 4096 bytes, about 23 ms of sound. The
  // field has 16 bits, so samples must stay below 65536.
  wanted.samples = (Uint16)samples;
  wanted.callback = fill;
  wanted.userdata = nullptr;
  // With no second spec to report a differing format in, SDL converts for the device itself, and
  // fill can rely on the format asked for.
  return SDL_OpenAudio(&wanted, nullptr) >= 0;
}

void pause_sound(bool paused) { SDL_PauseAudio(paused ? 1 : 0); }

// Each call needs its unlock_sound, or the callback stays blocked and the sound stops.
void lock_sound() { SDL_LockAudio(); }

void unlock_sound() { SDL_UnlockAudio(); }
