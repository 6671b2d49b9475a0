// Bad input through the command: one line that names the place and the
// problem, exit status 1, and no output touched. Files that cannot be
// written: exit status 3, before the layout runs, and nothing lost.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "command.h"

namespace fs = std::filesystem;

namespace {

const fs::path kInvalid = fs::path(TESSAREA_SOURCE_DIR) / "tests" / "tool" / "invalid";

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The command-line form of a fixture's .options file ("weight F" lines).
std::vector<std::string> optionsOf(const fs::path& fixture) {
  std::vector<std::string> args;
  std::ifstream in(fixture.string() + ".options");
  std::string key, value;
  while (in >> key >> value) args.insert(args.end(), {"--" + key, value});
  return args;
}

}  // namespace

// Every reader's invalid fixture, now through the command: its message, as
// the only line on standard error.
TEST_F(Robustness, EveryInvalidFixtureFailsWithItsMessageAlone) {
  size_t fixtures = 0;
  for (const auto& e : fs::directory_iterator(kInvalid)) {
    const fs::path f = e.path();
    if (f.extension() == ".error" || f.extension() == ".options") continue;
    SCOPED_TRACE(f.filename().string());
    ++fixtures;
    put(f.filename(), slurp(f));
    std::vector<std::string> args{f.filename().string(), "-o", "m.svg"};
    for (const std::string& a : optionsOf(f)) args.push_back(a);
    const Outcome r = tessarea(args);
    EXPECT_EQ(r.status, 1);
    std::string want = slurp(f.string() + ".error");
    while (!want.empty() && want.back() == '\n') want.pop_back();
    EXPECT_EQ(r.err, "tessarea: " + want + "\n");
    EXPECT_FALSE(fs::exists(dir / "m.svg"));
  }
  EXPECT_GT(fixtures, 0u);
}

TEST_F(Robustness, InputErrorsNameThePlaceAndTheProblemOnOneLine) {
  struct Case {
    const char* what;
    const char* file;  // empty: standard input
    std::string content;
    std::vector<std::string> options;
    const char* message;  // on the one line, after "tessarea: "
  };
  const Case cases[] = {
      {"malformed JSON",
       "bad.json",
       "{\"name\": \"r\",\n \"children\": [{\"name\": }]}",
       {},
       "bad.json:2:24: invalid JSON: expected a value"},
      {"a JSON literal that is not JSON",
       "nan.json",
       "{\"name\": \"r\", \"value\": NaN}",
       {},
       "nan.json:1:24: invalid JSON: expected a value"},
      {"malformed CSV",
       "bad.csv",
       "id,parent\nr,\n\"a\"x,r\n",
       {},
       "bad.csv:3:4: text after the closing quote of a field"},
      {"a node with two parents",
       "two_parents.json",
       R"([{"id": "r"}, {"id": "a", "parent": "r"}, {"id": "b", "parent": "r"},
 {"id": "a", "parent": "b"}])",
       {},
       "two_parents.json:2:2: the id \"a\" is given twice (first at line 1)"},
      {"several roots in a table of nodes",
       "roots.csv",
       "id,parent\nr,\ns,\nt,r\n",
       {},
       "roots.csv:3:1: a second root \"s\" (the first is \"r\" at line 2)"},
      {"an unknown parent",
       "unknown.csv",
       "id,parentId\nr,\na,q\n",
       {},
       "unknown.csv:3:1: the parent \"q\" of \"a\" is not an id of the table"},
      {"a cycle below the root",
       "cycle.csv",
       "id,parent\nr,\na,b\nb,a\n",
       {},
       "cycle.csv:3:1: not a tree: \"a\" is not below the root; its parents lead to a cycle through \"a\""},
      {"an empty file", "empty.csv", "", {}, "empty.csv: the input is empty"},
      {"white space only", "blank.json", " \n\t\r\n", {}, "blank.json: the input is empty"},
      {"empty standard input", "", "", {}, "<stdin>: the input is empty"},
      {"a header and no rows", "header.csv", "id,parent\n", {}, "header.csv: the table has no nodes"},
      {"a weight that is not a number",
       "heavy.json",
       R"({"name": "r", "children": [{"name": "lead", "value": "heavy"}]})",
       {},
       "heavy.json:1:54: the weight \"heavy\" of node \"lead\" is not a number"},
      {"a weight too large for a double",
       "inf.csv",
       "path,size\na/b,1e999\n",
       {},
       "inf.csv:2:5: the weight \"1e999\" of path \"a/b\" is out of range (a weight is 0 or between 1e-308 "
       "and "
       "1e308)"},
      {"a negative weight",
       "neg.du",
       "10\ta\n-3\ta/b\n",
       {},
       "neg.du:2:1: the weight -3 of path \"a/b\" is negative"},
      {"a negative branch length as weight",
       "neg.nwk",
       "(a:1,b:-2);",
       {"--weight", "length"},
       "neg.nwk:1:8: the weight -2 of node \"b\" is negative"},
      {"a name with a line end and an escape sequence",
       "nl.json",
       R"([{"id": "r"}, {"id": "x\ny\u001b[2J", "parent": "r"}, {"id": "x\ny\u001b[2J", "parent": "r"}])",
       {},
       "nl.json:1:55: the id \"x\\ny\\x1b[2J\" is given twice (first at line 1)"},
      {"more leaves than the limit",
       "light.json",
       R"({"name": "r", "children": [{"name": "a", "value": 0}, {"name": "b", "value": 1}]})",
       {"--discretisation", "10000000"},
       "light.json: the weighted tree needs more cells than the plugin can place; lower --discretisation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args{c.file[0] ? c.file : "-", "-q", "-o", "m.svg"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    if (c.file[0]) put(c.file, c.content);
    const Outcome r = tessarea(args, c.file[0] ? "" : c.content);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(oneLine(r.err)) << r.err;
    EXPECT_EQ(r.err.rfind(std::string("tessarea: ") + c.message, 0), 0u) << r.err;
    EXPECT_FALSE(fs::exists(dir / "m.svg"));
  }
}

// Files that open but cannot be read end the run with exit status 3 and one
// line, not with an abort.
TEST_F(Robustness, FilesThatCannotBeReadAreReportedOnOneLine) {
  const std::string solar = (fs::path(TESSAREA_SOURCE_DIR) / "examples" / "solar.json").string();
  fs::create_directory(dir / "folder");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{solar, "--links", "folder"}, "tessarea: cannot read folder: Is a directory\n"},
      {{"/proc/self/mem", "--from", "json"}, "tessarea: cannot read /proc/self/mem: Input/output error\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-q", "-o", "m.svg"});
    const Outcome r = tessarea(args);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.err, c.message);
  }
}

// A failing run changes no output: the ones before the failure are not
// renamed into place and no temporary file stays behind.
TEST_F(Robustness, AFailedRunChangesNoOutput) {
  const std::string solar = (fs::path(TESSAREA_SOURCE_DIR) / "examples" / "solar.json").string();
  put("m.svg", "old map");
  put("m.json", "old layout");
  // The full device behind full.svg fails after the SVG and JSON are made.
  fs::create_symlink("/dev/full", dir / "full.svg");
  const Outcome r = tessarea({solar, "-q", "-o", "m.svg", "-o", "m.json", "-o", "full.svg"});
  EXPECT_EQ(r.status, 3);
  EXPECT_TRUE(oneLine(r.err)) << r.err;
  EXPECT_EQ(get("m.svg"), "old map");
  EXPECT_EQ(get("m.json"), "old layout");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"full.svg", "m.json", "m.svg"}));
}

// An output that cannot be written is reported before the layout runs: no
// stage line precedes the message.
TEST_F(Robustness, AnUnwritableOutputFolderIsReportedBeforeTheLayout) {
  const std::string solar = (fs::path(TESSAREA_SOURCE_DIR) / "examples" / "solar.json").string();
  fs::create_directory(dir / "locked");
  fs::permissions(dir / "locked", fs::perms(0555));
  struct Case {
    const char* output;
    const char* reason;
  };
  const Case cases[] = {{"locked/m.svg", "Permission denied"},
                        {"missing/m.svg", "No such file or directory"},
                        {"m.json/m.svg", "Not a directory"}};
  put("m.json", "a file, not a folder");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const Outcome r = tessarea({solar, "--verbose", "-o", "good.svg", "-o", c.output}, "", true);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err.find("Generate"), std::string::npos) << "the layout ran first:\n" << r.err;
    EXPECT_NE(r.err.find(std::string("tessarea: cannot write ") + c.output + ": " + c.reason + "\n"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir / "good.svg"));
  }
}

// An output path that is a link writes the file it names; one that is a
// device (as /dev/null) takes the bytes and stays a device; a folder is
// refused before the layout.
TEST_F(Robustness, OutputsGoThroughLinksAndNeverReplaceDevicesOrFolders) {
  const std::string solar = (fs::path(TESSAREA_SOURCE_DIR) / "examples" / "solar.json").string();
  put("real.svg", "old map");
  fs::create_symlink("real.svg", dir / "link.svg");
  fs::create_directory(dir / "folder.svg");
  EXPECT_EQ(tessarea({solar, "-q", "-o", "link.svg"}).status, 0);
  EXPECT_TRUE(fs::is_symlink(dir / "link.svg"));
  EXPECT_EQ(get("real.svg").rfind("<?xml", 0), 0u) << "the file the link names holds the map";

  const Outcome folder = tessarea({solar, "-q", "-o", "folder.svg"});
  EXPECT_EQ(folder.status, 3);
  EXPECT_EQ(folder.err, "tessarea: cannot write folder.svg: Is a directory\n");

  if (mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "no device node can be made here";
  EXPECT_EQ(tessarea({solar, "-q", "-o", "null", "--to", "svg"}).status, 0);
  EXPECT_TRUE(fs::is_character_file(dir / "null"));
}
