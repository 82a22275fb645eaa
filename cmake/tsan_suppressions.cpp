// Linked into every program of a thread-sanitizer build.
//
// SDL 1.2 starts its timer thread before it makes the timer's mutex, and the
// thread reaches that mutex through a flag it polls without a lock: a race
// inside SDL's own start, between the mutex's creation (SDL_CreateMutex on
// the main thread) and its first lock (SDL_mutexP on the timer thread).
//
// The report's first stack is the lock, always symbolised, since SDL exports
// SDL_mutexP; the creation's stack is restored only while the sanitizer's
// history still holds it, which a long or busy run (or history_size=0)
// loses. So the race is named by both ends: either stack suffices. A race
// reported inside SDL_mutexP is about a mutex object itself, never about our
// own data; our own mutexes are all made before any second thread runs.
extern "C" const char *__tsan_default_suppressions() {
  return "race:SDL_mutexP\n"
         "race:SDL_CreateMutex\n";
}

// The longest history, so that a report of a real race comes with both of
// its stacks.
extern "C" const char *__tsan_default_options() { return "history_size=7"; }
