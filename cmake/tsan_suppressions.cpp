// Linked into every program of a thread-sanitizer build.
//
// SDL 1.2 starts its timer thread before it makes the timer's mutex, and the
// thread reaches that mutex through a flag it polls without a lock: a race
// inside SDL's own start, reported against the mutex's creation. Our own
// mutexes are all made before any second thread runs, so this names nothing
// of ours.
extern "C" const char *__tsan_default_suppressions() { return "race:SDL_CreateMutex\n"; }

// The suppression above matches only while the creating write's stack can
// still be restored; on a busy machine the default history is overwritten
// before the timer thread gets to the mutex and the report shows "failed to
// restore the stack" instead (measured: 4 of 12 parallel runs of the program
// smoke test). The longest history keeps it.
extern "C" const char *__tsan_default_options() { return "history_size=7"; }
