// The listener's input as the program sees it: its own event, key and
// pointer types, filled by the platform half from the platform's events.
#pragma once

// Key codes: SDL 1.2's numbers on the desktop (ASCII where ASCII has one);
// the platform half maps its own symbols to these.
namespace key {
constexpr int enter = 13, escape = 27, space = 32;
constexpr int f = 'f', shifted_f = 'F';  // the second where a platform reports upper case
constexpr int f1 = 282, left_shift = 304;
constexpr int limit = 323;  // every key code is below this
}  // namespace key

struct input_event {
  enum kind_t {
    none,
    key_down,      // key pressed: code
    pointer_move,  // the pointer moved to x, y
    pointer_down,  // a button pressed at x, y (left: the main button)
    pointer_up,    // a button released at x, y
    quit,          // the window was closed
    frame,         // the clock asks for a frame
    resize,        // the window wants the size x by y
  } kind = none;
  int code = 0;     // key_down: key code
  int x = 0, y = 0; // pointer: position in screen pixels; resize: width, height
  bool left = false;
  int wheel = 0;    // pointer_down: a wheel step, -1 up, +1 down (not a press)
};

// Takes the next queued event into ev: 1, or 0 when none is queued.
int poll_input(input_event &ev);

// Waits for the next event: 1, or 0 when the event system has failed.
int wait_input(input_event &ev);

// Queues ev behind those already queued; safe from any thread. 1, or 0
// when the queue is full.
int push_input(const input_event &ev);
