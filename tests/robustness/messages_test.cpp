// What a user hears for each common mistake: exactly one line (with -q,
// which leaves out the progress), saying what
// is wrong in plain words, with the exit status of its kind (2 usage, 1
// input data, 3 a file), and nothing written.
#include <filesystem>
#include <string>

#include "command.h"

namespace fs = std::filesystem;

namespace {

// Absolute path, and some expected lines below are built from this same string, because the
// command repeats the input's path in its message as it was given.
const std::string kSolar = (fs::path(TESSAREA_SOURCE_DIR) / "examples" / "solar.json").string();
// A NEXUS file whose five trees, rep1 to rep5, are listed in the message expected for tree number
// 6.
const std::string kGarli =
    (fs::path(TESSAREA_SOURCE_DIR) / "tests" / "tool" / "valid" / "garli_mkv.best.all.tre").string();

}  // namespace

// The input files are written once and shared by all the cases. Each case then runs the command on
// its own arguments and compares the exit status and the whole of standard error.
TEST_F(Robustness, EveryMistakeGivesOneClearLine) {
  // Two literals, since a hex escape takes in every hex digit that follows: in "\x7fELF" the E
  // would become part of the escape.
  std::string binary =
      "\x7f"
      "ELF";
  // The NUL bytes come from the count constructor, because appending a literal that holds them
  // would stop at the first one. The blank after \x01 ends that escape.
  binary += std::string(3, '\0') + "\x01 some code";
  put("program", binary);
  // Valid JSON, but an object where a list is wanted, so the error concerns the shape and points
  // at the first character.
  put("object_links.json", "{\"source\": \"Earth\", \"target\": \"Mars\"}");
  put("bad_links.csv", "Earth;Mars\n");
  // 1e-400 is below the smallest double and would round to 0, which is a valid weight, so it has
  // to be refused rather than read as 0. It follows the four characters "a/b,", hence the position
  // 2:5 in the expected line.
  put("tiny.csv", "path,size\na/b,1e-400\na/c,2\n");
  // A du line starts with its size, so here the weight that is out of range stands at 1:1.
  put("huge.du", "1e400\ta/b\n2\ta/c\n");
  // The id is 100,000 characters long, while the expected message quotes the first 80 and then
  // "...", which keeps the line readable.
  put("long_id.csv", "id,parent\nr,\n" + std::string(100000, 'x') + ",nosuch\n");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string line;  // the whole of standard error, after "tessarea: "
  };
  const Case cases[] = {
      {"a range in plain words",
       {kSolar, "--discretisation", "0"},
       2,
       "--discretisation takes a whole number of at least 1; \"0\" is out of range"},
      {"a number too large for the option",
       {kSolar, "--discretisation", "99999999999"},
       2,
       "--discretisation takes a whole number of at least 1; \"99999999999\" is out of range"},
      {"a bounded range",
       {kSolar, "--width", "5"},
       2,
       "--width takes a whole number from 16 to 100000; \"5\" is out of range"},
      {"not a number",
       {kSolar, "--dpi", "many"},
       2,
       "--dpi takes a whole number from 1 to 9600, not \"many\""},
      {"a misspelt option",
       {kSolar, "--colr", "branch"},
       2,
       "unknown option \"--colr\"; did you mean --color? (see --help)"},
      {"a misspelt option with its value attached",
       {kSolar, "--discretisaton=5"},
       2,
       "unknown option \"--discretisaton\"; did you mean --discretisation? (see --help)"},
      {"an option like no other", {kSolar, "--zzzzzzzz"}, 2, "unknown option \"--zzzzzzzz\" (see --help)"},
      {"an option missing its value before another option",
       {kSolar, "--discretisation", "-o", "x.svg"},
       2,
       "--discretisation needs a value (N), not the option \"-o\""},
      {"an option missing its value at the end", {kSolar, "--links"}, 2, "--links needs a value (FILE)"},
      {"a links file that is not there",
       {kSolar, "--links", "nosuch.csv"},
       3,
       "cannot read nosuch.csv: No such file or directory"},
      {"JSON links of the wrong shape",
       {kSolar, "--links", "object_links.json"},
       1,
       "object_links.json:1:1: links are a list of {\"source\", \"target\", \"weight\"}"},
      {"CSV links of the wrong shape",
       {kSolar, "--links", "bad_links.csv"},
       1,
       "bad_links.csv:1:1: a link row is source,target[,weight]"},
      {"binary input without an extension",
       {"program"},
       1,
       "program: not a text file (it holds binary data); tessarea reads JSON, CSV, du output, Newick and "
       "NEXUS, or a folder"},
      {"a name field no node has",
       {kSolar, "--name", "nosuch"},
       1,
       kSolar + ": no node has the field \"nosuch\" given with --name"},
      {"a name field for a format without fields",
       {"huge.du", "--name", "label"},
       2,
       "--name names a field of JSON or CSV nodes; du output has no fields"},
      {"a plugin folder that is not there",
       {kSolar, "--plugins", "/nonexistent"},
       3,
       "cannot read the plugin folder /nonexistent: No such file or directory"},
      {"an extension that contradicts --to",
       {kSolar, "--to", "png"},
       2,
       "the output \"m.svg\" has the extension .svg but --to says png"},
      {"a weight below the smallest double",
       {"tiny.csv"},
       1,
       "tiny.csv:2:5: the weight \"1e-400\" of path \"a/b\" is out of range (a weight is 0 or between 1e-308 "
       "and 1e308)"},
      {"a weight above the largest double",
       {"huge.du"},
       1,
       "huge.du:1:1: the weight \"1e400\" of path \"a/b\" is out of range (a weight is 0 or between 1e-308 "
       "and "
       "1e308)"},
      {"--tree for an input that is not NEXUS",
       {kSolar, "--tree", "2"},
       2,
       "--tree chooses among the trees of a NEXUS file; " + kSolar + " is read as json"},
      {"a tree number beyond the trees of a NEXUS file",
       {kGarli, "--tree", "6"},
       1,
       kGarli +
           ": no tree 6 among the 5 trees (\"rep1\", \"rep2\", \"rep3BEST\", \"rep4\", \"rep5\"); --tree "
           "takes a name or a number from 1"},
      {"a log that cannot be written",
       {kSolar, "--log", "no/such/folder/plugin.log"},
       3,
       "cannot write the log no/such/folder/plugin.log: No such file or directory"},
      {"a megabyte id quoted in part",
       {"long_id.csv"},
       1,
       "long_id.csv:3:1: the parent \"nosuch\" of \"" + std::string(80, 'x') +
           "...\" is not an id of the table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The common arguments go first so that a case's own arguments stay last: "--links" without
    // its value is then really the end of the command line. The m.svg given here is also the
    // output that "--to png" contradicts.
    std::vector<std::string> args{"-q", "-o", "m.svg"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome r = tessarea(args);
    EXPECT_EQ(r.status, c.status);
    // Equality rather than a search, so a second line or any stray progress output fails the case
    // too.
    EXPECT_EQ(r.err, "tessarea: " + c.line + "\n");
    // Nothing removes m.svg between the cases, so if one case wrote it, the later ones would fail
    // here as well.
    EXPECT_FALSE(fs::exists(dir / "m.svg"));
  }
}

// All-zero weights are a map without weights: it is drawn, and one warning
// says so.
TEST_F(Robustness, AllZeroWeightsGiveOneWarning) {
  // Three leaves, b, c and e, with d as an inner node, so the zeros also add up to 0 above the
  // leaves.
  put("zero.csv", "path,size\na/b,0\na/c,0\na/d/e,0\n");
  const Outcome r = tessarea({"zero.csv", "-o", "m.svg"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Run without -q, standard error holds progress as well, so the warning is searched for instead
  // of compared with the whole text.
  const std::string warning =
      "tessarea: warning: every leaf weighs 0, so the map cannot show weights: all leaves are drawn alike\n";
  const size_t at = r.err.find(warning);
  ASSERT_NE(at, std::string::npos) << r.err;
  // Searching again from one character past the first match finds only a second copy of the
  // warning.
  EXPECT_EQ(r.err.find(warning, at + 1), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(dir / "m.svg"));
}

// The plugin's words to its user (regions left without area by a deep
// chain, which the area fitting would give back) reach the user as one
// warning after the layout's step, while its diagnostics do not.
TEST_F(Robustness, ThePluginsWarningReachesTheUserAndItsDiagnosticsDoNot) {
  // The root r gets five leaves, l0 to l4, and a chain c0 to c15 in which each node is the parent
  // of the next (c3 has the parent c2). Only c15 ends the chain, which makes the 6 leaves looked
  // for below.
  std::string table = "id,parent\nr,\n";
  for (int i = 0; i < 5; ++i) table += "l" + std::to_string(i) + ",r\n";
  for (int i = 0; i < 16; ++i)
    table += "c" + std::to_string(i) + "," + (i ? "c" + std::to_string(i - 1) : "r") + "\n";
  put("chain.csv", table);
  // With --keep-chains each of the 16 chain nodes stays a region of its own instead of being
  // merged into one, and --no-fit leaves out the area fitting. The run has no -q because the
  // layout's progress line is needed for the check of the order.
  const Outcome r = tessarea({"chain.csv", "--keep-chains", "--no-fit", "--weighting", "affine",
                              "--discretisation", "100", "-o", "m.svg"});
  ASSERT_EQ(r.status, 0) << r.err;
  const size_t layout = r.err.find("] laying out 6 leaves (");
  // The leading line break requires the warning to start a line of its own.
  const size_t warning = r.err.find("\ntessarea: warning: after the relaxation ");
  ASSERT_NE(warning, std::string::npos) << r.err;
  // This also fails when the layout line is missing, since npos is the largest size_t and so never
  // less than the position of the warning.
  EXPECT_LT(layout, warning) << r.err;
  // In the match, "warning: after" begins 11 characters in, so starting 20 characters in passes
  // over it and finds only a repeat.
  EXPECT_EQ(r.err.find("warning: after", warning + 20), std::string::npos) << r.err;
  for (const char* diagnostic : {"[completed]", "vornoi", "convexhull"})
    EXPECT_EQ(r.err.find(diagnostic), std::string::npos) << diagnostic;
}
