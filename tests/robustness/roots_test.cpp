// Roots people recognise: a listing of one folder is rooted at that folder,
// named as the user knows it, whichever way the folder was written.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "command.h"

namespace fs = std::filesystem;

TEST_F(Robustness, RootsAreTheFoldersPeopleNamed) {
  fs::create_directories(dir / "sub" / "deeper");
  put("sub/deeper/f", "12345");
  const std::string abs = (dir / "home" / "you" / "src").string();
  const std::string here = dir.filename().string(), parent = dir.parent_path().filename().string();
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string input;                  // standard input
    std::string root;                   // the root's name in the layout JSON
    std::vector<std::string> children;  // empty: not checked (the folder of the run holds its files)
  };
  const Case cases[] = {
      {"du -ab of an absolute path through a pipe",
       {"-"},
       "5\t" + abs + "/a\n7\t" + abs + "/b/c\n8\t" + abs + "/b/d\n15\t" + abs + "/b\n20\t" + abs + "\n",
       "src",
       {"a", "b"}},
      {"paths that only share a prefix",
       {"-", "--from", "du"},
       "5\t/data/x/a/f\n7\t/data/x/b/g\n",
       "x",
       {"a", "b"}},
      {"du -ab . through a pipe", {"-"}, "5\t./a\n7\t./b\n12\t.\n", here, {"a", "b"}},
      {"du -ab .. through a pipe", {"-"}, "5\t../a\n7\t../b\n12\t..\n", parent, {"a", "b"}},
      {"a folder given as .", {"."}, "", here, {}},
      {"a folder given as name/.", {"sub/."}, "", "sub", {"deeper"}},
      {"a folder given through ..", {"sub/deeper/.."}, "", "sub", {"deeper"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-q", "--keep-chains", "-o", "m.json"});
    const Outcome r = tessarea(args, c.input);
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json nodes = nlohmann::json::parse(get("m.json"))["nodes"];
    EXPECT_EQ(nodes[0]["name"], c.root);
    std::vector<std::string> children;
    for (const auto& n : nodes)
      if (n["parent"] == nodes[0]["id"]) children.push_back(n["name"]);
    if (!c.children.empty()) {
      EXPECT_EQ(children, c.children);
    }
    fs::remove(dir / "m.json");
  }
}

// A listing in a file may have been made anywhere: its "." takes the
// file's name, as a root made for several top-level entries does.
TEST_F(Robustness, ADotInAListingFileTakesTheFilesName) {
  put("music.du", "5\t./a\n7\t./b\n12\t.\n");
  const Outcome r = tessarea({"music.du", "-q", "-o", "m.json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(get("m.json"))["nodes"][0]["name"], "music");
}
