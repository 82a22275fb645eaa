// Each kind of variable a module could slip past its record, for
// test_globals to find in this file's object: a plain global, a file
// static, a function's static, a thread's own variable and an inline
// variable. The constant tables beside them are allowed and must not be
// reported.
#include <array>
#include <cstdint>

int stray_counter;
static int stray_file_static = 3;
thread_local int stray_per_thread;
inline int stray_inline = 5;

extern const int32_t stray_constant_table[4];
const int32_t stray_constant_table[4] = {1, 2, 3, 4};
extern const char *const stray_constant_name;
const char *const stray_constant_name = "constant";

int stray_bump() {
  static int stray_calls;
  return ++stray_calls + stray_file_static++ + stray_per_thread++ + stray_inline++;
}
