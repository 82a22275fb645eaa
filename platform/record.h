// Returning a module's state record to its start-up values.
#pragma once

#include <new>

// Rebuilds r as its declaration makes it: fields with an initializer get
// it, every other field (arrays included) is zero. Records holding atomics
// cannot be assigned a fresh copy, so the record is rebuilt in place; no
// other thread may use it meanwhile.
template <class T> void reset_record(T &r) {
  r.~T();
  new (&r) T();
}
