// Every variable the program's libraries can change lives in a module's
// record, or is one of the few listed below with the reason it stays
// alone. The libraries' symbol tables say which variables there are: nm
// names each defined symbol's section, and those in .bss, .data, .tbss and
// .tdata (not .data.rel.ro, which is read-only once loaded) can change.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

// The records: each module's mutable state, with a reset (modules_reset
// calls them all; the platform's screen records stay as long as the screen).
const std::set<std::string> records = {
    "shell", "audio", "draw", "shapes", "font", "textbox", "captions", "intro", "scene",
    "context",  // the screen context, the_screen()
    "desktop",  // the desktop screen half: SDL's surface and modes
};

// The exceptions, and why each stays outside the records.
const std::set<std::string> exceptions = {
    // What the program hands down to the scene and the intro titles: set by
    // modules_init after the modules' resets, so no reset may clear them.
    "host", "intro_songpos",
    // The allocators tests replace to make one fail; render_init and
    // text_init start with a reset, which must not put them back.
    "render_alloc", "text_alloc",
    // Mutexes guard the records; they are not state.
    "caption_mutex", "scene_lock",
    // The clock thread's own start and stop flags.
    "clock_running", "clock_stopping",
    // The replayer's library-wide tables (the waves, their whole cycles of
    // 128 bytes, the panning), built once by qbl_InitReplayer for
    // every tune; the output volume its C interface sets for every tune;
    // its last error, one per thread.
    "qbl_waves", "qbl_wide_waves", "qbl_panning_left", "qbl_panning_right", "qbl_InitReplayer::built",
    "output_volume", "last_code", "last_message",
};

// Names the compiler and the sanitizers make for themselves.
bool made_by_compiler(const std::string &name) {
  for (const char *head : {"DW.ref.", "guard variable for ", "__asan", "__odr_asan", "__ubsan", "__tsan", "__sancov", "_GLOBAL__"})
    if (name.compare(0, std::string(head).size(), head) == 0) return true;
  return false;
}

bool writable_section(const std::string &section) {
  if (section.compare(0, 12, ".data.rel.ro") == 0) return false;
  for (const char *s : {".bss", ".data", ".tbss", ".tdata"})
    if (section.compare(0, std::string(s).size(), s) == 0) return true;
  return false;
}

std::string trim(const std::string &s) {
  size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// The writable variables defined in an archive or object file, demangled
// (a function's static as "function(args)::name"), each once.
std::set<std::string> writable_variables(const std::string &file) {
  std::string command = "nm -C --defined-only --format=sysv '" + file + "' 2>/dev/null";
  FILE *p = popen(command.c_str(), "r");
  std::set<std::string> out;
  if (!p) return out;
  char line[4096];
  while (fgets(line, sizeof line, p)) {
    // name | value | class | type | size | line | section
    std::vector<std::string> field;
    std::string s = line;
    if (!s.empty() && s.back() == '\n') s.pop_back();
    for (size_t at = 0;;) {
      size_t bar = s.find('|', at);
      field.push_back(trim(s.substr(at, bar == std::string::npos ? std::string::npos : bar - at)));
      if (bar == std::string::npos) break;
      at = bar + 1;
    }
    if (field.size() == 7 && writable_section(field[6]) && !made_by_compiler(field[0])) out.insert(field[0]);
  }
  pclose(p);
  return out;
}

// The variables that are neither a record nor an exception.
std::vector<std::string> strays(const std::set<std::string> &variables) {
  std::vector<std::string> out;
  for (const std::string &v : variables)
    if (!records.count(v) && !exceptions.count(v)) out.push_back(v);
  return out;
}

std::string joined(const std::vector<std::string> &names) {
  std::string s;
  for (const std::string &n : names) s += (s.empty() ? "" : ", ") + n;
  return s;
}

TEST(Globals, EveryVariableOfTheLibrariesIsARecordOrAListedException) {
  for (const char *lib : {"/libflorisong_core.a", "/replayer/libflorisong_replayer.a"}) {
    std::set<std::string> found = writable_variables(FLORISONG_BUILD_DIR + std::string(lib));
    ASSERT_FALSE(found.empty()) << "nm found no variables in " << lib;
    EXPECT_EQ(joined(strays(found)), "") << "mutable globals outside the records in " << lib;
  }
  std::set<std::string> core = writable_variables(FLORISONG_BUILD_DIR "/libflorisong_core.a");
  for (const char *r : {"shell", "draw", "shapes", "font", "scene"}) EXPECT_TRUE(core.count(r)) << r;
}

// A file with a stray variable of every kind: each is found, and the
// constant tables beside them are not.
TEST(Globals, StrayVariablesOfEveryKindAreFound) {
  std::set<std::string> found = writable_variables(FLORISONG_STRAY_OBJECT);
  EXPECT_EQ(joined(strays(found)),
            "stray_bump()::stray_calls, stray_counter, stray_file_static, stray_inline, stray_per_thread");
}

}  // namespace
