// The shell: option parser, event batches, key and pointer rules, scene clock.
#include "app/shell.h"

#include "app/audio.h"
#include "platform/system.h"
#include "replayer/qbl_replay.h"
#include "scene/render.h"
#include "support/play_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr option_action run = option_action::run_show, help = option_action::print_help,
                        version = option_action::print_version,
                        refused = option_action::usage_error;

struct option_case {
  std::vector<std::string> args;
  int w, h;
  option_action action;
  bool usage;       // the -r usage line is printed
  bool full_screen;
};

const option_case option_cases[] = {
    {{"-r640x480"}, 640, 480, run, false, true},
    {{"-r200x100"}, 256, 192, run, false, true},
    {{"-r640"}, 320, 240, refused, true, true},
    {{"-rx480"}, 320, 240, refused, true, true},
    {{"-r640x"}, 320, 240, refused, true, true},
    {{"-r"}, 320, 240, refused, true, true},
    {{"-w"}, 320, 240, run, false, 0},
    {{"-r800x600", "-w"}, 800, 600, run, false, 0},
    {{"-w", "-r800x600"}, 800, 600, run, false, 0},
    {{"-r800x600", "-r1024x768"}, 1024, 768, run, false, true},  // later wins
    {{"-r640", "-r1024x768"}, 320, 240, refused, true, true},    // stops at the bad one
    // Each option is a word of its own; a size may be the next word.
    {{"-window"}, 320, 240, refused, false, true},
    {{"-wjunk"}, 320, 240, refused, false, true},
    {{"-help"}, 320, 240, refused, false, true},
    {{"-Vx"}, 320, 240, refused, false, true},
    {{"-r", "640x480", "-w"}, 640, 480, run, false, 0},
    {{"-r", "-w"}, 320, 240, refused, true, true},
    // Anything behind the height is refused, signs and spaces too.
    {{"-r640x480x9"}, 320, 240, refused, true, true},
    {{"-r640x480junk"}, 320, 240, refused, true, true},
    {{"-r100x-5"}, 320, 240, refused, true, true},
    {{"-r640x 480"}, 320, 240, refused, true, true},
    // Digits beyond int saturate instead of overflowing.
    {{"-r99999999999999x99999999999999"}, INT_MAX, INT_MAX, run, false, true},
    {{"-h"}, 320, 240, help, false, true},
    {{"-w", "--help"}, 320, 240, help, false, 0},
    {{"--version", "-x"}, 320, 240, version, false, true},
    {{"-V"}, 320, 240, version, false, true},
    {{"--"}, 320, 240, run, false, true},
    // Unknown options and arguments are refused with a pointer to --help.
    {{"-x"}, 320, 240, refused, false, true},
    {{"--helpme"}, 320, 240, refused, false, true},
    {{"-"}, 320, 240, refused, false, true},
    {{"w"}, 320, 240, refused, false, true},
    {{"--", "-w"}, 320, 240, refused, false, true},
};

TEST(Options, TableOfCases) {
  for (const option_case &c : option_cases) {
    the_screen().w = 320;
    the_screen().h = 240;
    std::vector<char *> argv{const_cast<char *>("florisong")};
    for (const std::string &a : c.args) argv.push_back(const_cast<char *>(a.c_str()));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    bool full_screen = false;
    option_action action = parse_options((int)argv.size(), argv.data(), full_screen);
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    std::string what = c.args.empty() ? "" : c.args[0];
    EXPECT_EQ(action, c.action) << what;
    EXPECT_EQ(the_screen().w, c.w) << what;
    EXPECT_EQ(the_screen().h, c.h) << what;
    EXPECT_EQ(full_screen, c.full_screen) << what;
    EXPECT_EQ(out, c.usage ? "You need to specify resolution like -r640x480 or so\n" : "") << what;
    const std::string pointer = "Try 'florisong --help'.\n";
    bool pointed = err.size() >= pointer.size() &&
                   err.compare(err.size() - pointer.size(), pointer.size(), pointer) == 0;
    EXPECT_EQ(pointed, c.action == refused) << what << ": " << err;
  }
  the_screen().w = 320;
  the_screen().h = 240;
}

input_event key(int code) {
  input_event ev;
  ev.kind = input_event::key_down;
  ev.code = code;
  return ev;
}

input_event button(input_event::kind_t kind, bool left, int x, int y) {
  input_event ev;
  ev.kind = kind;
  ev.left = left;
  ev.x = x, ev.y = y;
  return ev;
}

input_event timer_event() {
  input_event ev;
  ev.kind = input_event::frame;
  return ev;
}

int frames_drawn;
int draw_and_go_on() { frames_drawn++; return 0; }
int draw_and_end() { frames_drawn++; return 1; }

struct batch_case {
  const char *what;
  std::vector<input_event> events;
  int (*draw)();
  int frames, ends;
};

TEST(EventBatch, OneFramePerBatchWithATimerEvent) {
  const batch_case cases[] = {
      {"empty", {}, draw_and_go_on, 0, 0},
      {"one tick", {timer_event()}, draw_and_go_on, 1, 0},
      {"three ticks drained together", {timer_event(), timer_event(), timer_event()}, draw_and_go_on, 1, 0},
      {"escape and a tick: frame, then end", {key(key::escape), timer_event()}, draw_and_go_on, 1, 1},
      {"tick then escape", {timer_event(), key(key::escape)}, draw_and_go_on, 1, 1},
      {"escape alone: no frame", {key(key::escape)}, draw_and_go_on, 0, 1},
      {"window closed", {[] { input_event e; e.kind = input_event::quit; return e; }()}, draw_and_go_on, 0, 1},
      {"the compositor ends the show", {timer_event()}, draw_and_end, 1, 1},
      {"other keys", {key('a'), key(273)}, draw_and_go_on, 0, 0},
  };
  for (const batch_case &c : cases) {
    frames_drawn = 0;
    event_batch_result res = handle_event_batch(c.events.data(), (int)c.events.size());
    EXPECT_EQ(finish_batch(res, c.draw), c.ends) << c.what;
    EXPECT_EQ(frames_drawn, c.frames) << c.what;
  }
}

// Two frames of a held note, at the output volume the replayer has.
std::vector<int16_t> heard() {
  play::loaded t(play::one_voice());
  return play::decode(t.t, 2);
}

TEST(Keys, VolumeStopsAtItsLimitsButAlwaysShowsTheBar) {
  struct { int start; int k; int after; } cases[] = {
      {16, key::space, 16}, {15, key::space, 16}, {0, key::space, 1},
      {0, key::left_shift, 0},  {1, key::left_shift, 0},  {16, key::left_shift, 15},
  };
  for (auto &c : cases) {
    shell.volume = c.start;
    qbl_SetOutputVolume(c.start);
    shell.voltimer = 0;
    input_event ev = key(c.k);
    handle_event_batch(&ev, 1);
    EXPECT_EQ(shell.volume, c.after) << "from " << c.start << " key " << c.k;
    EXPECT_EQ(shell.voltimer, 90);
    // The replayer plays at the new volume at once.
    std::vector<int16_t> got = heard();
    qbl_SetOutputVolume(c.after);
    EXPECT_EQ(got, heard()) << "from " << c.start << " key " << c.k;
  }
  shell.volume = 16;
  qbl_SetOutputVolume(16);
  shell.voltimer = 0;
}

TEST(Keys, ReturnTogglesPause) {
  shell.paused = 0;
  input_event ev[2] = {key(key::enter), key(key::enter)};
  handle_event_batch(ev, 1);
  EXPECT_EQ(shell.paused, 1);
  handle_event_batch(ev, 2);
  EXPECT_EQ(shell.paused, 1);  // twice in one batch: back and forth
  handle_event_batch(ev, 1);
  EXPECT_EQ(shell.paused, 0);
}

TEST(Pointer, PressesReleasesAndMotion) {
  the_screen().w = 320;
  the_screen().h = 240;
  shell.clicked = 0;
  shell.clickx = shell.clicky = 0;

  shell.enddragger = 1;
  input_event right = button(input_event::pointer_down, false, 10, 20);
  handle_event_batch(&right, 1);
  EXPECT_EQ(shell.clicked, 0) << "right button sets no click";
  EXPECT_EQ(shell.clickx, 0) << "right button moves nothing";
  EXPECT_EQ(shell.enddragger, 0) << "any press clears enddragger";

  input_event outside = button(input_event::pointer_down, true, 320, 5);
  handle_event_batch(&outside, 1);
  EXPECT_EQ(shell.clicked, 0) << "a press outside the screen is no click";
  EXPECT_EQ(shell.clickx, 320) << "but its position is kept";

  input_event left = button(input_event::pointer_down, true, 319, 239);
  handle_event_batch(&left, 1);
  EXPECT_EQ(shell.clicked, 1);
  EXPECT_EQ(shell.clickx, 319);
  EXPECT_EQ(shell.clicky, 239);

  input_event up_right = button(input_event::pointer_up, false, 0, 0);
  handle_event_batch(&up_right, 1);
  EXPECT_EQ(shell.enddragger, 0) << "only the left release ends a drag";
  input_event up = button(input_event::pointer_up, true, 0, 0);
  handle_event_batch(&up, 1);
  EXPECT_EQ(shell.enddragger, 1);

  input_event motion = button(input_event::pointer_move, false, 123, 45);
  handle_event_batch(&motion, 1);
  EXPECT_EQ(shell.dragx, 123);
  EXPECT_EQ(shell.dragy, 45);
  shell.clicked = 0;

  // Wheel steps add up until the garden takes them, down positive; they
  // are no click.
  shell.wheel = 0;
  input_event wheel[] = {button(input_event::pointer_down, false, 5, 5),
                         button(input_event::pointer_down, false, 5, 5),
                         button(input_event::pointer_down, false, 5, 5)};
  wheel[0].wheel = wheel[1].wheel = 1, wheel[2].wheel = -1;
  handle_event_batch(wheel, 3);
  EXPECT_EQ(shell.wheel, 1);
  EXPECT_EQ(shell.clicked, 0) << "a wheel step is no click";
  shell.wheel = 0;
}

// The loop draws only when a tick asked for a frame, and a paused tick asks
// for none: the picture stands still while the listener pauses.
TEST(EventBatch, WhilePausedNoFrameIsDrawn) {
  ASSERT_TRUE(platform_start(false)) << platform_error();
  auto drain_and_draw = [] {
    event_batch_result res{0, 0};
    input_event ev;
    while (poll_input(ev)) handle_event(ev, res);
    frames_drawn = 0;
    finish_batch(res, draw_and_go_on);
    return frames_drawn;
  };
  drain_and_draw();
  shell.paused = 1;
  for (int i = 0; i < 3; i++) timing(22, nullptr);
  EXPECT_EQ(drain_and_draw(), 0);
  shell.paused = 0;
  for (int i = 0; i < 3; i++) timing(22, nullptr);
  EXPECT_EQ(drain_and_draw(), 1) << "three ticks, one frame";
  platform_stop();
}

// What the shell and the recorder push comes back from the platform's queue
// as it went in: every kind, the button, the wheel and the position.
TEST(PlatformInput, EventsComeBackFromTheQueueAsPushed) {
  ASSERT_TRUE(platform_start(false)) << platform_error();
  input_event none;
  while (poll_input(none)) {
  }
  const input_event cases[] = {
      key(key::f1),
      key('F'),
      button(input_event::pointer_move, false, 640, 7),
      button(input_event::pointer_down, true, 12, 34),
      button(input_event::pointer_down, false, 5, 6),
      button(input_event::pointer_up, true, 8191, 4000),
      timer_event(),
      [] { input_event e; e.kind = input_event::quit; return e; }(),
      button(input_event::resize, false, 1280, 400),
      [] { input_event e = button(input_event::pointer_down, false, 3, 4); e.wheel = 1; return e; }(),
      [] { input_event e = button(input_event::pointer_down, false, 3, 4); e.wheel = -1; return e; }(),
  };
  for (const input_event &in : cases) {
    ASSERT_TRUE(push_input(in));
    input_event out;
    ASSERT_TRUE(poll_input(out)) << "kind " << in.kind;
    EXPECT_EQ(out.kind, in.kind);
    bool placed = in.kind != input_event::key_down && in.kind != input_event::frame &&
                  in.kind != input_event::quit;
    bool button = in.kind == input_event::pointer_down || in.kind == input_event::pointer_up;
    EXPECT_EQ(out.code, in.kind == input_event::key_down ? in.code : 0) << "kind " << in.kind;
    EXPECT_EQ(out.x, placed ? in.x : 0) << "kind " << in.kind;
    EXPECT_EQ(out.y, placed ? in.y : 0) << "kind " << in.kind;
    EXPECT_EQ(out.left, button && in.left) << "kind " << in.kind;
    EXPECT_EQ(out.wheel, in.wheel) << "kind " << in.kind;
    EXPECT_FALSE(poll_input(out)) << "one event in, one out";
  }
  platform_stop();
}

// The clock runs one tick per 22 ms of clock time on average, whatever the
// real period of the platform timer.
TEST(SceneClock, TwentyTwoMillisecondsPerTickOnAverage) {
  for (uint32_t period : {10u, 30u, 7u}) {
    uint32_t next = 1000 + 22;
    int ticks = 0;
    for (uint32_t now = 1000; now < 1000 + 2200; now += period) ticks += ticks_due(now, next);
    EXPECT_NEAR(ticks, 100, 2) << "timer period " << period;
  }
}

TEST(SceneClock, StallRunsABoundedCatchUp) {
  uint32_t next = 100;
  EXPECT_EQ(ticks_due(99, next), 0);
  EXPECT_EQ(ticks_due(100 + 22 * 3, next), 4);  // 100, 122, 144, 166
  EXPECT_EQ(next, 100u + 22 * 4);
  EXPECT_EQ(ticks_due(next + 60000, next), max_catch_up);
  uint32_t after = next;
  EXPECT_EQ(ticks_due(after - 1, next), 0) << "counting restarts from the stall's end";
  // The clock wraps after 49 days; the difference arithmetic must not care.
  next = 0xFFFFFFF0u;
  EXPECT_EQ(ticks_due(0x00000010u, next), 2);
}

// Without an audio device the loop plays the song on the clock: after any
// run of clock readings the stream must stand where a device asking for the
// same time's samples would have left it.
struct stream_state {
  int index, position, row;
  std::vector<int16_t> left, right;
  bool operator==(const stream_state &o) const {
    return index == o.index && position == o.position && row == o.row && left == o.left &&
           right == o.right;
  }
};

// Starts a note held from the first frame, so every frame decoded changes
// the frame buffers (the disk's first tune opens too quietly for that).
void restart_stream() {
  static const std::vector<uint8_t> image = mb::qbl_image(play::one_voice());
  audio_reset();
  audio.tune = qbl_reset(image.data(), (uint32_t)image.size(), 4, 44100, 0);
  ASSERT_NE(audio.tune.load(), nullptr);
  qbl_InitSubsong(audio.tune, 0);
}

stream_state stream_now() {
  return {audio.replay_index, tune_position(), tune_row(),
          std::vector<int16_t>(audio.replay_left, audio.replay_left + quibly_frame),
          std::vector<int16_t>(audio.replay_right, audio.replay_right + quibly_frame)};
}

// Where a device leaves the stream after handing out `frames` replay frames.
stream_state device_after(int frames) {
  restart_stream();
  std::vector<int16_t> buf((size_t)frames * quibly_frame * 2);
  audio_callback(nullptr, (uint8_t *)buf.data(), (int)(buf.size() * sizeof(int16_t)));
  return stream_now();
}

TEST(SilentPlay, TheSongMovesOnTheClockAsWithADevice) {
  play::tables();
  shell.paused = 0;

  // Readings every 10 ms over 3 s: 150 frames, one per 20 ms.
  restart_stream();
  uint32_t next = 1000;
  for (uint32_t now = 1000; now < 4000; now += 10) play_silently(now, next);
  stream_state silent = stream_now();
  EXPECT_GT(silent.row, 0) << "the song moved";
  EXPECT_TRUE(silent == device_after(150));

  // Paused for a second: nothing decoded then, and no catch-up after it.
  restart_stream();
  next = 1000;
  shell.paused = 1;
  for (uint32_t now = 1000; now < 2000; now += 10) play_silently(now, next);
  EXPECT_EQ(audio.replay_index, 0) << "decoded while paused";
  shell.paused = 0;
  for (uint32_t now = 2000; now < 3000; now += 10) play_silently(now, next);
  stream_state resumed = stream_now();
  EXPECT_TRUE(resumed == device_after(50)) << "paused time was caught up";

  // The loop's own way: a batch pauses, none comes for five seconds, then a
  // batch resumes: the song goes on from where it stood.
  restart_stream();
  next = 1000;
  shell.paused = 1;
  play_silent_batch(1000, 0, next);
  shell.paused = 0;
  for (uint32_t now = 6000; now < 7000; now += 10) play_silent_batch(now, now == 6000, next);
  stream_state after_pause = stream_now();
  EXPECT_TRUE(after_pause == device_after(50)) << "the pause was caught up on resuming";

  // A stall of five seconds catches up max_catch_up frames only.
  restart_stream();
  next = 1000;
  play_silently(1000, next);
  play_silently(6000, next);
  stream_state stalled = stream_now();
  EXPECT_TRUE(stalled == device_after(1 + max_catch_up));

  audio_reset();
}

}  // namespace
