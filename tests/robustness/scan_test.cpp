// Mapping a folder on disk: links are never followed (not out of the tree,
// not round a loop), special files are never opened (a fifo would block),
// odd names are kept as text, and what cannot be read is skipped, counted
// and said.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "command.h"
#include "tool/text.h"

namespace fs = std::filesystem;

namespace {

// Filled by leavesOf from the layout JSON, so a test can compare exact leaf weights and still ask
// whether a name occurs anywhere, folders included.
struct Leaves {
  std::map<std::string, double> weight;  // by name, leaves only
  std::set<std::string> names;           // every node
  // Stays -1 when no node has a null parent, so a layout without a root cannot pass for one of
  // weight 0.
  double rootWeight = -1;
};

// Leaves are keyed by name, not path: two leaves of one name would overwrite each other, so the
// trees built in these tests use distinct names.
Leaves leavesOf(const std::string& layoutJson) {
  Leaves l;
  const nlohmann::json nodes = nlohmann::json::parse(layoutJson)["nodes"];
  for (const auto& n : nodes) {
    l.names.insert(n["name"].get<std::string>());
    if (n["leaf"].get<bool>()) l.weight[n["name"].get<std::string>()] = n["weight"].get<double>();
    if (n["parent"].is_null()) l.rootWeight = n["weight"].get<double>();
  }
  return l;
}

// A socket file at `path`; false when the system refuses one.
bool makeSocket(const fs::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path needs room for its closing zero as well, so one that exactly fills sun_path is
  // refused; this check is what keeps the strcpy below within bounds.
  if (path.string().size() >= sizeof addr.sun_path) return false;
  std::strcpy(addr.sun_path, path.c_str());
  const int s = socket(AF_UNIX, SOCK_STREAM, 0);
  const bool ok = s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  // Closing the descriptor does not remove the bound file, so the socket entry remains in the tree
  // for the scan to meet.
  if (s >= 0) close(s);
  return ok;
}

}  // namespace

TEST_F(Robustness, AFolderScanFollowsNoLinkAndOpensNoSpecialFile) {
  const fs::path tree = dir / "tree";
  fs::create_directories(tree / "sub" / "empty");
  fs::create_directories(dir / "outside");
  put("tree/a.bin", std::string(3000, 'a'));
  put("tree/sub/b.bin", std::string(1000, 'b'));
  put("outside/big.bin", std::string(1000000, 'x'));
  // The bytes e9 and ff do not form valid UTF-8 here, so the expected name further down goes
  // through validUtf8.
  const std::string newline = "line\nbreak.txt", latin = "caf\xe9 \xff.bin",
                    markup = "say \"<b>\" & 'go'.txt";
  put("tree/" + newline, std::string(10, 'n'));
  put("tree/sub/" + latin, std::string(20, 'l'));
  put("tree/" + markup, std::string(5, 'm'));
  // Relative targets resolve from the link's own folder: "loop" leads to tree itself and sub/up
  // back to tree, so following either would never end.
  fs::create_directory_symlink(".", tree / "loop");
  fs::create_directory_symlink("..", tree / "sub" / "up");
  fs::create_directory_symlink("../outside", tree / "out");
  fs::create_symlink("../outside/big.bin", tree / "outfile");
  fs::create_symlink("nowhere", tree / "dangling");
  ASSERT_EQ(mkfifo((tree / "pipe").c_str(), 0644), 0);
  const bool socketMade = makeSocket(tree / "sock");
  // Making a device node usually needs privileges, so failure is recorded as a property instead of
  // failing the test.
  const bool deviceMade = mknod((tree / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  RecordProperty("special files",
                 std::string("fifo") + (socketMade ? ", socket" : "") + (deviceMade ? ", device" : ""));

  // Returning at all shows the fifo was not opened.
  expectSoundMap("tree", true);
  const Leaves l = leavesOf(get("m.json"));
  // The empty folder counts as a leaf of weight 0. The sum is 3000 + 1000 + 0 + 10 + 20 + 5 =
  // 4035, the root weight checked below.
  const std::map<std::string, double> files = {
      {"a.bin", 3000}, {"b.bin", 1000}, {"empty", 0}, {newline, 10}, {tessarea::validUtf8(latin), 20},
      {markup, 5}};
  EXPECT_EQ(l.weight, files);
  EXPECT_EQ(l.rootWeight, 4035) << "nothing outside the tree is counted";
  for (const char* skipped : {"loop", "up", "out", "outfile", "dangling", "pipe", "sock", "null"})
    EXPECT_EQ(l.names.count(skipped), 0u) << skipped;
}

TEST_F(Robustness, AFolderThatCannotBeReadIsSkippedCountedAndSaid) {
  fs::create_directories(dir / "tree" / "locked" / "inner");
  put("tree/open.bin", std::string(700, 'o'));
  put("tree/locked/secret.bin", std::string(900, 's'));
  fs::permissions(dir / "tree" / "locked", fs::perms::none);

  const Outcome r = tessarea({"tree", "-o", "m.json"}, "", true);
  ASSERT_EQ(r.status, 0) << r.err;
  // The count is 1 because the locked folder is one entry; what lies inside it cannot be seen, let
  // alone counted.
  EXPECT_NE(r.err.find("tessarea: warning: 1 entries could not be read and were skipped\n"),
            std::string::npos)
      << r.err;
  const Leaves l = leavesOf(get("m.json"));
  EXPECT_EQ(l.weight, (std::map<std::string, double>{{"open.bin", 700}}));
  EXPECT_EQ(l.names, (std::set<std::string>{"tree", "open.bin"}));

  // Given as the root itself, the same folder is an error with status 3, not a skipped entry.
  const Outcome whole = tessarea({"tree/locked", "-o", "m.svg"}, "", true);
  EXPECT_EQ(whole.status, 3);
  EXPECT_TRUE(oneLine(whole.err)) << whole.err;
  EXPECT_EQ(whole.err.rfind("tessarea: cannot read the folder tree/locked: ", 0), 0u) << whole.err;
}
