// The include graph of the program's folders runs one way: each folder
// includes only its own headers and those of the layers below it, and no
// chain of includes comes back to where it started.
//
//   platform, assets      include nothing of the program's
//   replayer              alone
//   draw                  on platform and assets
//   text                  on draw
//   scene                 on text and draw
//   app                   on everything above, the replayer included
//
// SDL is the platform's own: only platform/ includes it, so a later SDL 2
// or SDL 3 half changes nothing above it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct source_file {
  std::string path;                   // "draw/render.h"
  std::vector<std::string> includes;  // project includes, "scene/render.h", and SDL's, "SDL/SDL.h"
};

// What each folder may include besides itself.
const std::map<std::string, std::set<std::string>> layers_below = {
    {"platform", {}},
    {"assets", {}},
    {"replayer", {}},
    {"draw", {"platform", "assets"}},
    {"text", {"platform", "assets", "draw"}},
    {"scene", {"platform", "assets", "draw", "text"}},
    {"app", {"platform", "assets", "draw", "text", "scene", "replayer"}},
};

std::string folder_of(const std::string &path) { return path.substr(0, path.find('/')); }

// Walks the includes from file, depth first; on meeting a file that is
// still on the walk, returns the cycle as "a -> b -> a".
bool find_cycle(const std::string &file, const std::map<std::string, const source_file *> &by_path,
                std::map<std::string, int> &state, std::vector<std::string> &walk,
                std::string &cycle) {
  state[file] = 1;  // on the walk
  walk.push_back(file);
  for (const std::string &inc : by_path.at(file)->includes) {
    if (!by_path.count(inc)) continue;
    if (state[inc] == 1) {
      auto from = std::find(walk.begin(), walk.end(), inc);
      for (auto i = from; i != walk.end(); ++i) cycle += *i + " -> ";
      cycle += inc;
      return true;
    }
    if (state[inc] == 0 && find_cycle(inc, by_path, state, walk, cycle)) return true;
  }
  walk.pop_back();
  state[file] = 2;  // done
  return false;
}

// Every fault of the graph, one line each.
std::vector<std::string> layer_faults(const std::vector<source_file> &files) {
  std::vector<std::string> faults;
  for (const source_file &f : files) {
    std::string from = folder_of(f.path);
    auto rule = layers_below.find(from);
    if (rule == layers_below.end()) continue;
    for (const std::string &inc : f.includes) {
      std::string to = folder_of(inc);
      if (to == "SDL") {
        if (from != "platform") faults.push_back(f.path + " includes " + inc + ": only platform includes SDL");
        continue;
      }
      if (to == from || rule->second.count(to)) continue;
      faults.push_back(f.path + " includes " + inc + ": " + to + " is not below " + from);
    }
  }
  std::map<std::string, const source_file *> by_path;
  for (const source_file &f : files) by_path[f.path] = &f;
  std::map<std::string, int> state;
  for (const source_file &f : files) {
    std::vector<std::string> walk;
    std::string cycle;
    if (state[f.path] == 0 && find_cycle(f.path, by_path, state, walk, cycle)) {
      faults.push_back("include cycle: " + cycle);
      for (const std::string &w : walk) state[w] = 2;  // the walk stopped early: close it
    }
  }
  return faults;
}

// The program's sources and headers under root, with their quoted includes.
std::vector<source_file> read_tree(const fs::path &root) {
  static const std::regex include_line(R"re(^\s*#\s*include\s*"([^"]+)")re");
  // SDL's headers, however named: <SDL/SDL.h>, <SDL.h>, "SDL_audio.h" ...
  static const std::regex sdl_line(R"re(^\s*#\s*include\s*[<"](SDL[^>"]*)[>"])re");
  std::vector<source_file> files;
  for (const auto &layer : layers_below) {
    if (!fs::exists(root / layer.first)) continue;
    for (const auto &entry : fs::recursive_directory_iterator(root / layer.first)) {
      std::string ext = entry.path().extension().string();
      if (ext != ".h" && ext != ".cpp") continue;
      source_file f;
      f.path = fs::relative(entry.path(), root).generic_string();
      std::ifstream in(entry.path());
      std::string line;
      std::smatch m;
      // A name without a folder is a neighbour of the including file (the
      // replayer names its own headers so, to build on its own).
      while (std::getline(in, line))
        if (std::regex_search(line, m, sdl_line)) {
          std::string inc = m[1];
          f.includes.push_back(inc.find('/') == std::string::npos ? "SDL/" + inc : inc);
        } else if (std::regex_search(line, m, include_line)) {
          std::string inc = m[1];
          if (inc.find('/') == std::string::npos) inc = folder_of(f.path) + "/" + inc;
          f.includes.push_back(inc);
        }
      files.push_back(f);
    }
  }
  std::sort(files.begin(), files.end(),
            [](const source_file &a, const source_file &b) { return a.path < b.path; });
  return files;
}

std::string joined(const std::vector<std::string> &lines) {
  std::string s;
  for (const std::string &l : lines) s += l + "\n";
  return s;
}

TEST(Layers, TheCheckFindsUpwardIncludesAndCycles) {
  // A well-layered tree, then one fault added at a time.
  const std::vector<source_file> clean = {
      {"platform/screen.h", {}},
      {"draw/render.h", {"platform/screen.h"}},
      {"text/text.h", {"draw/render.h"}},
      {"scene/render.h", {"text/text.h", "draw/render.h"}},
      {"app/shell.h", {"scene/render.h", "replayer/qbl_replay.h"}},
      {"replayer/qbl_replay.h", {}},
      {"replayer/qbl_decode.cpp", {"replayer/qbl_replay.h"}},
      {"platform/screen_desktop.cpp", {"platform/screen.h", "SDL/SDL.h"}},
  };
  EXPECT_EQ(joined(layer_faults(clean)), "");

  struct fault_case {
    const char *what;
    source_file file;  // added to the clean tree, or replacing its namesake
    const char *fault;
  } cases[] = {
      {"draw reaching up to the scene", {"draw/render.h", {"platform/screen.h", "scene/render.h"}},
       "draw/render.h includes scene/render.h: scene is not below draw\n"
       "include cycle: text/text.h -> draw/render.h -> scene/render.h -> text/text.h\n"},
      {"text reaching up to the shell", {"text/fonts.cpp", {"app/shell.h"}},
       "text/fonts.cpp includes app/shell.h: app is not below text\n"},
      {"the platform including the program", {"platform/screen.h", {"draw/render.h"}},
       "platform/screen.h includes draw/render.h: draw is not below platform\n"
       "include cycle: draw/render.h -> platform/screen.h -> draw/render.h\n"},
      {"draw depending on the replayer", {"draw/sound.cpp", {"replayer/qbl_replay.h"}},
       "draw/sound.cpp includes replayer/qbl_replay.h: replayer is not below draw\n"},
      {"a cycle inside one folder", {"text/text.h", {"draw/render.h", "text/text.h"}},
       "include cycle: text/text.h -> text/text.h\n"},
      {"the shell using SDL itself", {"app/shell.cpp", {"app/shell.h", "SDL/SDL.h"}},
       "app/shell.cpp includes SDL/SDL.h: only platform includes SDL\n"},
      {"a drawing file using an SDL header by its bare name", {"draw/shapes.cpp", {"SDL/SDL_video.h"}},
       "draw/shapes.cpp includes SDL/SDL_video.h: only platform includes SDL\n"},
      {"the replayer reaching up to the shell", {"replayer/qbl_decode.cpp", {"replayer/qbl_replay.h", "app/shell.h"}},
       "replayer/qbl_decode.cpp includes app/shell.h: app is not below replayer\n"},
  };
  for (const auto &c : cases) {
    std::vector<source_file> tree;
    for (const source_file &f : clean)
      if (f.path != c.file.path) tree.push_back(f);
    tree.push_back(c.file);
    EXPECT_EQ(joined(layer_faults(tree)), c.fault) << c.what;
  }
}

TEST(Layers, TheProgramsIncludesRunOneWay) {
  std::vector<source_file> files = read_tree(FLORISONG_SOURCE_DIR);
  ASSERT_GT(files.size(), 30u) << "sources not found under " << FLORISONG_SOURCE_DIR;
  EXPECT_EQ(joined(layer_faults(files)), "");
  // The reader sees SDL's includes where they are: else the check above
  // would pass on any tree.
  auto desktop = std::find_if(files.begin(), files.end(),
                              [](const source_file &f) { return f.path == "platform/screen_sdl.h"; });
  ASSERT_NE(desktop, files.end());
  EXPECT_EQ(std::count(desktop->includes.begin(), desktop->includes.end(), "SDL/SDL.h"), 1);
}

}  // namespace
