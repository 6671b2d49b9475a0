// The command on a terminal (a pseudo-terminal of its own): one progress
// line redrawn in place, with the bars and counts of reading, of the
// plugin's long stages and of writing, none of the plugin's stage texts, and
// the summary line at the end.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kTool = std::string(TESSAREA_BIN_DIR) + "/tessarea";

// What a terminal `columns` wide shows of the command run with `args` in
// `dir`; `status` receives its exit status, or -2 when no pseudo-terminal
// can be had.
std::string onTerminal(const std::vector<std::string>& args, const fs::path& dir, unsigned short columns,
                       int& status) {
  std::vector<char*> argv{const_cast<char*>(kTool.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  winsize size{};
  size.ws_col = columns;
  size.ws_row = 24;
  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, nullptr, &size);
  if (child == 0) {
    if (chdir(dir.c_str()) == 0) execv(kTool.c_str(), argv.data());
    _exit(127);
  }
  std::string shown;
  if (child < 0) {
    status = -2;
    return shown;
  }
  char buf[4096];
  for (;;) {
    const ssize_t got = read(terminal, buf, sizeof buf);
    if (got > 0)
      shown.append(buf, size_t(got));
    else if (!(got < 0 && errno == EINTR))
      break;  // EIO once the command has closed the terminal
  }
  close(terminal);
  waitpid(child, &status, 0);
  return shown;
}

// The lines drawn in place: the pieces between carriage returns, without
// the erase that starts each.
std::vector<std::string> drawnLines(const std::string& shown) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < shown.size()) {
    size_t end = shown.find('\r', at);
    if (end == std::string::npos) end = shown.size();
    std::string line = shown.substr(at, end - at);
    if (line.rfind("\x1b[K", 0) == 0) line.erase(0, 3);
    if (!line.empty() && line != "\n") lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

}  // namespace

TEST(Terminal, OneLineShowsEveryStepsBarsAndCounts) {
  const fs::path dir = fs::temp_directory_path() / ("tessarea_terminal_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string solar = (fs::path(TESSAREA_SOURCE_DIR) / "examples/solar.json").string();
  int status = -1;
  const std::string shown = onTerminal({solar, "-o", "m.svg"}, dir, 120, status);
  const bool written = fs::exists(dir / "m.svg");
  fs::remove_all(dir);
  if (status == -2) GTEST_SKIP() << "no pseudo-terminal";
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
  EXPECT_TRUE(written);

  const std::vector<std::string> lines = drawnLines(shown);
  // A drawn line of each step that shows each piece of work.
  struct Want {
    const char* step;
    std::vector<const char*> parts;
  };
  const Want wants[] = {
      {"[1/3] reading ", {"[----------------] 0.0/", " kB"}},
      {"[1/3] reading ", {" kB parsed"}},
      {"[2/3] laying out 11 leaves  ", {"/15 Merges polygons recursively  0/", " regions"}},
      {"[2/3] laying out 11 leaves  ", {"/15 compute borders  0/", " regions"}},
      {"[2/3] laying out 11 leaves  ", {"/15 barycenter layout  0 iterations"}},
      {"[2/3] laying out 11 leaves  ", {"/15 fit areas  ", "/12 iterations"}},
      {"[2/3] laying out 11 leaves  ", {"/15 labelize  0/16 regions"}},
      {"[3/3] writing m.svg  ", {"0/16 regions"}},
      {"[3/3] writing m.svg  ", {"0/16 bands"}},
      {"[3/3] writing m.svg  ", {" labels"}},
  };
  for (const Want& w : wants) {
    bool found = false;
    for (const std::string& line : lines) {
      bool all = line.rfind(w.step, 0) == 0;
      for (const char* part : w.parts) all = all && line.find(part) != std::string::npos;
      found = found || all;
    }
    EXPECT_TRUE(found) << w.step << w.parts.front() << "\n" << shown;
  }
  for (const std::string& line : lines) EXPECT_LT(line.size(), 120u) << line;
  EXPECT_EQ(shown.find("[completed]"), std::string::npos) << "the plugin's stage lines stay in its log";
  EXPECT_NE(shown.find("tessarea: 16 nodes, 11 leaves, wrote m.svg in "), std::string::npos) << shown;
}
